// The capture's progress bar on stderr: ticks done, of how many, and the
// speed in times real time. Drawn only where someone watches (a terminal),
// at most ten times a second of wall time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace quelm {

// "[##########..........]  1800/3600 ticks  50%  2.4x real time"; without a
// total (a capture that ends with the closing sequence): "1800 ticks  2.4x real time".
std::string ProgressLine(std::int64_t done, std::optional<std::int64_t> total, double times_real_time);

class CaptureProgress {
 public:
  // `out` null: draws nothing.
  CaptureProgress(std::FILE* out, platform::Clock& wall, int hz, std::optional<std::int64_t> total);
  void Update(std::int64_t done);
  // The last state and a line break, so the shell prompt starts on a line of its own.
  void Finish(std::int64_t done);

 private:
  void Draw(std::int64_t done);

  std::FILE* out_;
  platform::Clock& wall_;
  int hz_;
  std::optional<std::int64_t> total_;
  std::int64_t start_micros_;
  std::int64_t last_draw_micros_;
  bool drawn_ = false;
};

}  // namespace quelm

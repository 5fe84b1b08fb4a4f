// Paces presented frames to a fixed rate (60 a second unless asked otherwise),
// so that a display refreshing at 120 or 144 Hz does not speed the intro up.
// Where the display's vertical-blank wait already gives that rate, it is
// trusted; if presents turn out to come back much faster than the rate (a
// driver that ignores vsync), the pacer stops trusting it and waits itself.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace quelm::platform {

class FramePacer {
 public:
  FramePacer(Clock& clock, int hz, bool vsync_paces);

  // Called right after each present: waits until the next tick is due.
  void AfterPresent();
  bool TrustsVsync() const { return vsync_; }
  std::int64_t PeriodMicros() const { return period_; }

  // How many fast presents in a row disprove the vsync.
  static constexpr int kFastPresentsToDistrust = 30;

 private:
  Clock& clock_;
  std::int64_t period_;
  bool vsync_;
  bool started_ = false;
  std::int64_t next_due_ = 0;
  std::int64_t last_present_ = 0;
  int fast_presents_ = 0;
};

}  // namespace quelm::platform

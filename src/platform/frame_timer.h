// The frame timer: driven from the idle loop, it ticks as often as it is asked
// to and counts the frame rate over windows of at least one second.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace quelm::platform {

class FrameTimer {
 public:
  explicit FrameTimer(Clock& clock) : clock_(clock) {}

  // Starts the first (or a new) counting window now. The rate already
  // measured is kept across a disable / enable.
  void Enable();
  void Disable() { enabled_ = false; }
  bool Enabled() const { return enabled_; }

  // Counts one tick (whether or not it draws) and, when the window has lasted
  // 1000 ms or more, takes the rate: ticks x 1000 / window length, rounded
  // to the nearest integer, halves to even.
  void CountTick();
  // Ticks per second of the last complete window; 0 until the first ends.
  int FrameRate() const { return frame_rate_; }

 private:
  Clock& clock_;
  bool enabled_ = false;
  std::int64_t window_start_ms_ = 0;
  std::int64_t ticks_in_window_ = 0;
  int frame_rate_ = 0;
};

}  // namespace quelm::platform

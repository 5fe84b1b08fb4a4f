// Which ticks are due at a given moment when ticks are driven by a callback
// that comes at the display's own rate (a browser's animation frames): the
// ticks keep to a fixed rate whatever that rate is, a late callback runs the
// ticks it missed, and a long stall (a hidden tab, a debugger) drops time
// beyond a bound instead of racing to catch up.
#pragma once

#include <cstdint>

namespace quelm::platform {

class TickSchedule {
 public:
  // hz ticks a second; at most max_catch_up ticks in one call.
  explicit TickSchedule(int hz = 60, int max_catch_up = 8);

  // The number of ticks to run now (0 when the next is not due yet). The
  // first call starts the schedule and runs one tick.
  int TicksDue(std::int64_t now_micros);
  // Forgets the past: the next call starts afresh.
  void Restart() { started_ = false; }
  // Ticks granted so far, and ticks given up after stalls.
  std::int64_t Granted() const { return granted_; }
  std::int64_t Dropped() const { return dropped_; }

 private:
  int hz_;
  int max_catch_up_;
  bool started_ = false;
  std::int64_t origin_ = 0;  // the time of tick 0 of the current run
  std::int64_t next_ = 0;    // index of the next tick, counted from origin_
  std::int64_t granted_ = 0;
  std::int64_t dropped_ = 0;
};

}  // namespace quelm::platform

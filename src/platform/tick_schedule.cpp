#include "platform/tick_schedule.h"

namespace quelm::platform {

TickSchedule::TickSchedule(int hz, int max_catch_up)
    : hz_(hz > 0 ? hz : 60), max_catch_up_(max_catch_up > 0 ? max_catch_up : 1) {}

int TickSchedule::TicksDue(std::int64_t now_micros) {
  if (!started_) {
    started_ = true;
    origin_ = now_micros;
    next_ = 0;
  }
  // Tick k is due at origin + k / hz seconds; computed from the origin, not
  // summed period by period, so that no rounding error builds up.
  const std::int64_t elapsed = now_micros - origin_;
  const std::int64_t due = elapsed < 0 ? 0 : elapsed * hz_ / 1'000'000 + 1;  // ticks 0 .. due - 1
  std::int64_t count = due - next_;
  if (count <= 0) return 0;
  if (count > max_catch_up_) {
    // Too far behind: run what the bound allows and move the schedule on, so
    // that the next call starts from now rather than from the past.
    dropped_ += count - max_catch_up_;
    next_ += count - max_catch_up_;
    count = max_catch_up_;
  }
  next_ += count;
  granted_ += count;
  return static_cast<int>(count);
}

}  // namespace quelm::platform

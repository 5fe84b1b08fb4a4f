/*
 * Measures the tick rate over windows of at least one second, in integer arithmetic alone.
 */
#include "platform/frame_timer.h"

namespace quelm::platform {

void FrameTimer::Enable() {
  enabled_ = true;
  window_start_ms_ = clock_.NowMillis();
  ticks_in_window_ = 0;
}

void FrameTimer::CountTick() {
  ++ticks_in_window_;
  const std::int64_t now = clock_.NowMillis();
  const std::int64_t length = now - window_start_ms_;
  if (length < 1000) return;
  const std::int64_t scaled = ticks_in_window_ * 1000;
  std::int64_t rate = scaled / length;
  // Twice the remainder against the length finds the half: 121 ticks in 2000 ms give 60, rest
  // 1000, a tie, so even 60 stays.
  const std::int64_t twice_rest = 2 * (scaled % length);
  if (twice_rest > length || (twice_rest == length && (rate & 1) != 0)) ++rate;
  frame_rate_ = static_cast<int>(rate);
  window_start_ms_ = now;
  ticks_in_window_ = 0;
}

}  // namespace quelm::platform

#include "platform/frame_pacer.h"

namespace quelm::platform {

FramePacer::FramePacer(Clock& clock, int hz, bool vsync_paces)
    : clock_(clock), period_(TickPeriodMicros(hz)), vsync_(vsync_paces) {}

void FramePacer::AfterPresent() {
  const std::int64_t now = clock_.NowMicros();
  if (!started_) {
    started_ = true;
    last_present_ = now;
    next_due_ = now + period_;
    if (!vsync_) clock_.SleepUntilMicros(next_due_);
    return;
  }
  if (vsync_) {
    fast_presents_ = (now - last_present_) < period_ * 3 / 4 ? fast_presents_ + 1 : 0;
    last_present_ = now;
    if (fast_presents_ < kFastPresentsToDistrust) return;
    vsync_ = false;
    next_due_ = now;
  }
  // Deadlines follow each other exactly one period apart, so the rate holds on
  // average; after a stall of more than a period the schedule restarts from
  // now instead of rushing through the missed ticks.
  next_due_ += period_;
  if (now > next_due_) next_due_ = now + period_;
  clock_.SleepUntilMicros(next_due_);
}

}  // namespace quelm::platform

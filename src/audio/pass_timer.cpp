/*
 * Blocks a worker between passes until its period ends or its predicate holds, in real time or on
 * a counter moved by hand. Interrupt and Advance pass through the mutex before notifying, so a
 * sleeper cannot miss the wake-up between its test and its wait.
 */
#include "audio/pass_timer.h"

namespace quelm::audio {

void SteadyPassTimer::Sleep(std::chrono::milliseconds period, const std::function<bool()>& interrupted) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, period, interrupted);
}

void SteadyPassTimer::Interrupt() {
  { const std::lock_guard lock(mutex_); }  // a sleeper is either waiting or has yet to test its predicate
  cv_.notify_all();
}

void ManualPassTimer::Sleep(std::chrono::milliseconds period, const std::function<bool()>& interrupted) {
  std::unique_lock lock(mutex_);
  ++sleeps_;
  cv_.notify_all();
  // At 100 with a period of 50 the sleeper is due at 150: advancing by 20 leaves it waiting, 30
  // more releases it.
  const auto until = now_ + period;
  cv_.wait(lock, [&] { return now_ >= until || interrupted(); });
}

void ManualPassTimer::Interrupt() {
  { const std::lock_guard lock(mutex_); }
  cv_.notify_all();
}

void ManualPassTimer::Advance(std::chrono::milliseconds by) {
  {
    const std::lock_guard lock(mutex_);
    now_ += by;
  }
  cv_.notify_all();
}

std::uint64_t ManualPassTimer::Sleeps() {
  const std::lock_guard lock(mutex_);
  return sleeps_;
}

bool ManualPassTimer::WaitForSleeps(std::uint64_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, limit, [&] { return sleeps_ >= count; });
}

}  // namespace quelm::audio

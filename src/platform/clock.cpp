#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace quelm::platform {

std::int64_t SteadyClock::NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SteadyClock::SleepUntilMicros(std::int64_t deadline) {
  // The kernel's sleep overshoots by tens of microseconds at most on Linux;
  // good enough for 60 ticks a second without spinning a core.
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(deadline)));
}

}  // namespace quelm::platform

// Time for the frame timer and the frame pacing. Nothing else in the program
// reads a clock: the form, the timer and the pacing get one of these handed in.
#pragma once

#include <cstdint>

namespace quelm::platform {

// Ticks per second unless told otherwise, and the length of one tick.
inline constexpr int kDefaultTickRate = 60;
constexpr std::int64_t TickPeriodMicros(int hz) { return 1'000'000 / (hz > 0 ? hz : kDefaultTickRate); }

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMicros() = 0;
  // Returns once NowMicros() >= deadline (at once when it already is).
  virtual void SleepUntilMicros(std::int64_t deadline) = 0;

  std::int64_t NowMillis() { return NowMicros() / 1000; }
};

// The machine's monotonic clock; sleeps really sleep.
class SteadyClock final : public Clock {
 public:
  std::int64_t NowMicros() override;
  void SleepUntilMicros(std::int64_t deadline) override;
};

// Time that only moves when told to: tests, headless runs and offline capture.
// Sleeping jumps straight to the deadline.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(std::int64_t start_micros = 0) : now_(start_micros) {}
  std::int64_t NowMicros() override { return now_; }
  void SleepUntilMicros(std::int64_t deadline) override {
    if (deadline > now_) now_ = deadline;
  }
  void AdvanceMicros(std::int64_t delta) { now_ += delta; }
  void AdvanceMillis(std::int64_t delta) { now_ += delta * 1000; }

 private:
  std::int64_t now_;
};

}  // namespace quelm::platform

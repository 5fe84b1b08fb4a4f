// Paces a worker thread's passes (the module player's 50 ms refill loop).
// The steady timer sleeps on the system's clock; the manual one advances
// only when its owner says so, which lets capture and tests run passes on a
// clock of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quelm::platform {

class PassTimer {
 public:
  virtual ~PassTimer() = default;
  // Blocks the calling thread for `period` on this timer's clock, or until Wake.
  virtual void Sleep(std::chrono::milliseconds period) = 0;
  // Ends the current Sleep early; if no Sleep is running, the next one returns
  // at once. Any thread may call it.
  virtual void Wake() = 0;
};

class SteadyPassTimer final : public PassTimer {
 public:
  void Sleep(std::chrono::milliseconds period) override;
  void Wake() override;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
};

class ManualPassTimer final : public PassTimer {
 public:
  void Sleep(std::chrono::milliseconds period) override;
  void Wake() override;

  // Moves the clock on; a sleeper whose period has passed wakes.
  void Advance(std::chrono::milliseconds by);
  // Number of Sleep calls begun so far.
  std::uint64_t Sleeps();
  // Waits (up to `limit` of real time) until `count` Sleep calls have begun;
  // false on time-out.
  bool WaitForSleeps(std::uint64_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::chrono::milliseconds now_{0};
  std::uint64_t sleeps_ = 0;
  bool woken_ = false;
};

}  // namespace quelm::platform

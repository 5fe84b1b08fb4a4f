// Paces a worker thread's passes (the module player's 50 ms refill loop).
// The steady timer sleeps on the system's clock; the manual one advances
// only when its owner says so, which lets capture and tests run passes on a
// clock of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace quelm::audio {

class PassTimer {
 public:
  virtual ~PassTimer() = default;
  // Blocks for `period` on this timer's clock, or until `interrupted` holds.
  // `interrupted` must read only atomics; whoever changes what it reads calls
  // Interrupt afterwards.
  virtual void Sleep(std::chrono::milliseconds period, const std::function<bool()>& interrupted) = 0;
  virtual void Interrupt() = 0;
};

class SteadyPassTimer final : public PassTimer {
 public:
  void Sleep(std::chrono::milliseconds period, const std::function<bool()>& interrupted) override;
  void Interrupt() override;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
};

class ManualPassTimer final : public PassTimer {
 public:
  void Sleep(std::chrono::milliseconds period, const std::function<bool()>& interrupted) override;
  void Interrupt() override;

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
};

}  // namespace quelm::audio

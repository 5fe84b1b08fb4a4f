/*
 * Repeats a pass on a worker thread whose state changes under one mutex. Loop tests the flags
 * before each pass, releases the mutex for the pass and the sleep, and signals when it parks or
 * exits. Suspend and End set their flag before they interrupt the timer, so a woken sleeper finds
 * it changed.
 */
#include "audio/pass_thread.h"

#include <system_error>

namespace quelm::audio {

PassThread::PassThread(std::function<void()> pass, PassTimer& timer, std::chrono::milliseconds period)
    : pass_(std::move(pass)), timer_(timer), period_(period) {
  try {
    thread_ = std::thread(&PassThread::Loop, this);
  } catch (const std::system_error&) {
    // Runs silently without a thread: Resume and End have nothing to act on.
  }
}

PassThread::~PassThread() { End(std::chrono::milliseconds(25), std::chrono::milliseconds(5000)); }

void PassThread::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!running_ && !ending_) {
      parked_ = true;
      cv_.notify_all();
      cv_.wait(lock, [&] { return running_ || ending_; });
      parked_ = false;
    }
    if (ending_) break;
    lock.unlock();
    pass_();
    timer_.Sleep(period_, [this] { return Stopping(); });
    lock.lock();
  }
  exited_ = true;
  cv_.notify_all();
}

void PassThread::Resume() {
  {
    const std::lock_guard lock(mutex_);
    running_ = true;
  }
  cv_.notify_all();
}

void PassThread::Suspend() {
  std::unique_lock lock(mutex_);
  // Without a thread nobody would ever set the flags awaited below.
  if (!thread_.joinable()) return;
  running_ = false;
  timer_.Interrupt();
  cv_.wait(lock, [&] { return parked_ || exited_; });
}

bool PassThread::End(std::chrono::milliseconds grace, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) return true;
  ending_ = true;
  cv_.notify_all();
  timer_.Interrupt();
  // The two waits add up: the destructor's 25 and 5000 ms allow 5025 before the result is false.
  const bool in_time =
      cv_.wait_for(lock, grace, [&] { return exited_; }) || cv_.wait_for(lock, limit, [&] { return exited_; });
  lock.unlock();
  thread_.join();
  ended_ = true;
  return in_time;
}

}  // namespace quelm::audio

// A worker thread that runs one pass, sleeps a period on a PassTimer, and
// runs the next, for as long as it is resumed. It starts parked. Suspend
// parks it only between passes, never inside one, and waits until it has
// parked; End asks it to finish and waits within bounds. No thread is ever
// stopped by force.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "audio/pass_timer.h"

namespace quelm::audio {

class PassThread {
 public:
  PassThread(std::function<void()> pass, PassTimer& timer, std::chrono::milliseconds period);
  ~PassThread();
  PassThread(const PassThread&) = delete;
  PassThread& operator=(const PassThread&) = delete;

  // False when the system could not create the thread; then nothing ever runs.
  bool Started() const { return thread_.joinable() || ended_; }
  // Lets passes run, the first one at once.
  void Resume();
  // Returns once the thread is parked between passes (at once if it is).
  void Suspend();
  // Ends the thread: it finishes a running pass, runs no other, and is
  // joined. True when it had ended within `grace` + `limit`; the join that
  // follows a late end still waits, since the thread is then inside a pass
  // that uses what its owner is about to free.
  bool End(std::chrono::milliseconds grace, std::chrono::milliseconds limit);

 private:
  void Loop();
  bool Stopping() const { return !running_.load() || ending_.load(); }

  std::function<void()> pass_;
  PassTimer& timer_;
  std::chrono::milliseconds period_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::atomic<bool> running_{false};
  std::atomic<bool> ending_{false};
  bool parked_ = false;  // under mutex_
  bool exited_ = false;  // under mutex_
  bool ended_ = false;   // End has joined the thread
  std::thread thread_;
};

}  // namespace quelm::audio

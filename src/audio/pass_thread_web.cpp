// Thread services in a web page, which has one thread: a PassThread runs no
// thread of its own. Its passes are run by the page's main loop through
// RunDuePassThreads, on the audio clock: the first at once after Resume, then
// one every period. Suspend and End take effect at once, since no pass can
// be running while the main loop is elsewhere.
#include <algorithm>
#include <vector>

#include "audio/pass_thread.h"
#include "audio/pass_thread_web.h"

namespace quelm::audio {
namespace {

struct Scheduled {
  const PassThread* thread;
  std::function<void()> pass;
  std::int64_t period_ms;
  bool running;
  std::int64_t next_ms;  // due time of the next pass; < 0: the first pass, at once
};

std::vector<Scheduled>& Schedule() {
  static std::vector<Scheduled> schedule;
  return schedule;
}

Scheduled* Find(const PassThread* thread) {
  auto& s = Schedule();
  const auto it = std::find_if(s.begin(), s.end(), [thread](const Scheduled& e) { return e.thread == thread; });
  return it == s.end() ? nullptr : &*it;
}

}  // namespace

PassThread::PassThread(std::function<void()> pass, PassTimer& timer, std::chrono::milliseconds period)
    : pass_(std::move(pass)), timer_(timer), period_(period) {
  ended_ = true;  // Started(): there is nothing to start, and nothing failed
  parked_ = exited_ = false;
  (void)timer_;  // passes are timed by the audio clock, not slept for
  Schedule().push_back({this, pass_, period_.count(), false, -1});
}

PassThread::~PassThread() {
  auto& s = Schedule();
  s.erase(std::remove_if(s.begin(), s.end(), [this](const Scheduled& e) { return e.thread == this; }), s.end());
}

void PassThread::Resume() {
  if (ending_) return;
  running_ = true;
  if (Scheduled* e = Find(this)) {
    e->running = true;
    e->next_ms = -1;
  }
}

void PassThread::Suspend() {
  running_ = false;
  if (Scheduled* e = Find(this)) e->running = false;
}

bool PassThread::End(std::chrono::milliseconds, std::chrono::milliseconds) {
  ending_ = true;
  Suspend();
  return true;
}

void PassThread::Loop() {}

void RunDuePassThreads(std::int64_t now_ms) {
  // A pass may destroy threads (its own included): index, and look again each round.
  for (std::size_t i = 0; i < Schedule().size(); ++i) {
    Scheduled& e = Schedule()[i];
    if (!e.running) continue;
    const std::int64_t period = e.period_ms;
    if (e.next_ms < 0) {
      e.next_ms = now_ms + period;
    } else if (now_ms >= e.next_ms) {
      // One pass per call: a late call does not run a burst of passes, the
      // refill pass takes every finished buffer anyway.
      e.next_ms = std::max(e.next_ms + period, now_ms - period);
    } else {
      continue;
    }
    const std::function<void()> pass = e.pass;  // the entry may go during the pass
    pass();
  }
}

}  // namespace quelm::audio

// TModFinisher: a thread that finishes an engine's blocks (FinishModBlock)
// while the engine mixes the next one (TMiniMOD::RenderBlocks). One job at a
// time: Post hands one over, Wait returns once it is done. The thread lives
// as long as the finisher; only one thread posts and waits.
#pragma once

#include <atomic>
#include <cstdint>

#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#include <thread>
#define QUELM_MOD_FINISHER_THREAD 1
#endif

#include "engine/minimod.h"

namespace quelm {

// Whether this build has threads: without them a finisher runs each job
// within Post.
#ifdef QUELM_MOD_FINISHER_THREAD
inline constexpr bool kModFinisherThread = true;
#else
inline constexpr bool kModFinisherThread = false;
#endif

class TModFinisher {
 public:
  TModFinisher();
  ~TModFinisher();
  TModFinisher(const TModFinisher&) = delete;
  TModFinisher& operator=(const TModFinisher&) = delete;

  // Hands over a job; the last one must be done (Wait).
  void Post(const TModBlockJob& job);
  // Returns once the job posted last is done (at once when there is none).
  // A job the thread has not taken up yet is run here instead: on a busy
  // machine the thread may not run for a while, and nothing waits for it.
  void Wait();

 private:
  enum : std::uint32_t { kEmpty, kPosted, kTaken, kStop };
#ifdef QUELM_MOD_FINISHER_THREAD
  void Run();
#endif

  TModBlockJob Job;  // written by Post while kEmpty, read by whoever takes it
  // kEmpty -> kPosted (Post) -> kTaken (the thread) -> kEmpty, or kPosted ->
  // kEmpty (Wait, which then runs the job itself); both sleep on it.
  std::atomic<std::uint32_t> Slot{kEmpty};
#ifdef QUELM_MOD_FINISHER_THREAD
  std::thread Thread;
#endif
};

}  // namespace quelm

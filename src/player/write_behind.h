// A render's batches written on a thread of their own, so that the system's
// copy of one batch into the file overlaps rendering the next (on a RAM disk
// that copy is about as long as a plain render itself). Two buffers: the
// caller fills one while the other is written. Builds without threads (the
// WebAssembly program) write each batch at once, in the caller's thread.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "player/render_target.h"

namespace quelm::minimod {

// Whether this build can run a second thread (the WebAssembly program, built
// without threads, cannot).
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kCanThread = false;
#else
inline constexpr bool kCanThread = true;
#endif

class WriteBehind {
 public:
  // Batches of at most `batchBytes` go to `target`, which must outlive this;
  // `threaded` false (or a build without threads) writes them at once.
  WriteBehind(RenderTarget& target, std::size_t batchBytes, bool threaded);
  ~WriteBehind();  // waits for the batch being written
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // The buffer to fill next (batchBytes long); waits while it is being written.
  std::span<std::uint8_t> Next();
  // Hands the first `bytes` of the buffer Next gave to the writer. False once
  // any write has failed (the target's Error says why); nothing more is written then.
  bool Submit(std::size_t bytes);
  // Waits until everything submitted is written; false if a write failed.
  bool Drain();

 private:
  void Run();

  RenderTarget& target_;
  std::array<std::vector<std::uint8_t>, 2> buffers_;
  std::size_t fill_ = 0;  // the buffer the caller fills next
  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<std::size_t, 2> pending_{};  // bytes waiting to be written, per buffer (0: free)
  std::size_t writeNext_ = 0;             // the writer's next buffer, in submission order
  bool failed_ = false;
  bool stop_ = false;
  std::thread writer_;  // last: started once everything above exists
};

}  // namespace quelm::minimod

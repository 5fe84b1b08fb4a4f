// The capture's frames written on a thread of their own while the next ticks
// are drawn. The frame buffer is drawn over by the next tick, so each frame is
// converted to y4m at once, straight from it, into one of a few buffers made
// once and reused (the conversion costs little more than a copy would, and
// writing a file is what takes longest); when all of them are still in
// flight, the drawing waits. Picture and sound reach the output in the order
// they were given, tick by tick.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/capture_output.h"
#include "platform/surface.h"

namespace quelm {

class CaptureWriter {
 public:
  // Frames in flight: one being written, one waiting, one being filled.
  static constexpr int kBuffers = 3;

  // Starts the writing thread for frames of width x height.
  CaptureWriter(CaptureOutput& output, int width, int height);
  // Writes what was given and stops the thread (as Finish).
  ~CaptureWriter();
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  // Starts a tick: converts its picture into a free buffer, waiting for one.
  // False, with nothing taken, once a write has failed (see Error).
  bool BeginFrame(const platform::Surface& frame);
  // Sound of the tick begun, written after its picture.
  void Audio(std::span<const std::uint8_t> pcm);
  // Hands the tick begun to the writing thread.
  void EndFrame();

  // Waits until every tick handed over is written, and stops the thread.
  // False when a write failed (what was handed over after it is dropped).
  bool Finish();
  // Why the writing failed ("capture failed" when the output gave no reason).
  std::string Error() const;

 private:
  struct Buffer {
    std::vector<std::uint8_t> y4m;  // "FRAME\n" and the planes
    std::vector<std::uint8_t> pcm;
  };
  void Work();
  // Writes one tick; false on failure.
  bool Write(const Buffer& buffer);

  CaptureOutput& output_;
  const int width_, height_;
  Buffer buffers_[kBuffers];

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int filling_ = -1;    // the buffer between BeginFrame and EndFrame (main thread only)
  int next_ = 0;        // where the next tick goes, in turn
  int queued_ = 0;      // ticks handed over and not yet written: buffers next_ - queued_ ... next_ - 1
  bool ready_ = false;  // the buffers are made
  bool finishing_ = false;
  bool failed_ = false;
  std::string error_;
  std::jthread thread_;  // last: starts once the rest is ready
};

}  // namespace quelm

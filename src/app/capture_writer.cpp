#include "app/capture_writer.h"

#include <csignal>

#include "platform/y4m.h"

namespace quelm {

CaptureWriter::CaptureWriter(CaptureOutput& output, int width, int height)
    : output_(output), width_(width), height_(height) {
  thread_ = std::jthread([this] { Work(); });
}

CaptureWriter::~CaptureWriter() { Finish(); }

bool CaptureWriter::BeginFrame(const platform::Surface& frame) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return (ready_ && queued_ < kBuffers) || failed_; });
    if (failed_) return false;
    filling_ = next_;
  }
  // The buffer is the drawing thread's until EndFrame: the writer is behind it.
  Buffer& b = buffers_[filling_];
  platform::BgrxToY4mFrame(frame.Row(0), width_, height_, frame.Pitch(), b.y4m);
  b.pcm.clear();
  return true;
}

void CaptureWriter::Audio(std::span<const std::uint8_t> pcm) {
  if (filling_ < 0) return;
  std::vector<std::uint8_t>& out = buffers_[filling_].pcm;
  out.insert(out.end(), pcm.begin(), pcm.end());
}

void CaptureWriter::EndFrame() {
  if (filling_ < 0) return;
  {
    std::scoped_lock lock(mutex_);
    filling_ = -1;
    next_ = (next_ + 1) % kBuffers;
    ++queued_;
  }
  changed_.notify_all();
}

bool CaptureWriter::Finish() {
  {
    std::scoped_lock lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  return !failed_;
}

std::string CaptureWriter::Error() const {
  std::scoped_lock lock(mutex_);
  return error_;
}

void CaptureWriter::Work() {
  // Ctrl-C and SIGTERM are the drawing thread's to notice, between ticks.
  sigset_t interrupts;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
  // The buffers' memory is touched here, while the drawing thread starts the intro.
  for (Buffer& b : buffers_) b.y4m.resize(platform::Y4mFrameBytes(width_, height_));
  std::unique_lock lock(mutex_);
  ready_ = true;
  changed_.notify_all();
  for (;;) {
    changed_.wait(lock, [this] { return queued_ > 0 || finishing_; });
    if (queued_ == 0) return;  // finishing, and everything is written
    const int oldest = (next_ - queued_ + kBuffers) % kBuffers;
    // After a failure the rest is dropped, but still taken off the queue, so
    // that the drawing never waits for a buffer that is not coming back.
    if (!failed_) {
      lock.unlock();
      const bool ok = Write(buffers_[oldest]);
      lock.lock();
      if (!ok) {
        failed_ = true;
        error_ = output_.Error().empty() ? "capture failed" : output_.Error();
      }
    }
    --queued_;
    changed_.notify_all();
  }
}

bool CaptureWriter::Write(const Buffer& b) {
  if (!output_.Video(b.y4m)) return false;
  return b.pcm.empty() || output_.Audio(b.pcm);
}

}  // namespace quelm

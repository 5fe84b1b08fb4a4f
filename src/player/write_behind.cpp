/*
 * Passes batches to the target through two buffers used in turn. Next gives the free one, Submit
 * marks it pending, and Run writes it and frees it again, with mutex_ guarding the hand-over. Call
 * Drain before destruction, since the destructor drops a batch the writer has not begun.
 */
#include "player/write_behind.h"

namespace quelm::minimod {

WriteBehind::WriteBehind(RenderTarget& target, std::size_t batchBytes, bool threaded) : target_(target) {
  for (auto& b : buffers_) b.resize(batchBytes);
  if (kCanThread && threaded) writer_ = std::thread([this] { Run(); });
}

WriteBehind::~WriteBehind() {
  if (!writer_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

std::span<std::uint8_t> WriteBehind::Next() {
  std::unique_lock lock(mutex_);
  // A failed writer has exited and frees no more buffers, so failed_ must end this wait too.
  changed_.wait(lock, [this] { return pending_[fill_] == 0 || failed_; });
  return buffers_[fill_];
}

bool WriteBehind::Submit(std::size_t bytes) {
  if (!writer_.joinable()) {
    failed_ = failed_ || !target_.Write(std::span(buffers_[fill_]).first(bytes));
    return !failed_;
  }
  {
    const std::lock_guard lock(mutex_);
    if (failed_) return false;
    pending_[fill_] = bytes;
    fill_ ^= 1;
  }
  changed_.notify_all();
  return true;
}

bool WriteBehind::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return (pending_[0] == 0 && pending_[1] == 0) || failed_; });
  return !failed_;
}

void WriteBehind::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_[writeNext_] != 0 || stop_; });
    if (stop_) return;  // the render ended (or failed): what is left is not wanted
    const std::span<const std::uint8_t> batch = std::span(buffers_[writeNext_]).first(pending_[writeNext_]);
    // Unlocked so that the caller can fill the other buffer meanwhile; the nonzero pending_ entry
    // keeps Next from handing this one out.
    lock.unlock();
    const bool ok = target_.Write(batch);
    lock.lock();
    pending_[writeNext_] = 0;
    writeNext_ ^= 1;
    if (!ok) {
      failed_ = true;
      changed_.notify_all();
      return;
    }
    changed_.notify_all();
  }
}

}  // namespace quelm::minimod

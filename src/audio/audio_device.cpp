/*
 * Hands caller-owned buffers from one writing thread to one consuming thread through a ring of
 * pointers, so Write copies no sound. Write marks a buffer queued and pushes it; Pull copies its
 * bytes out and, after the last one, updates its flags and then frees the slot. Unprepare goes by
 * the queued flag alone.
 */
#include "audio/audio_device.h"

#include <algorithm>
#include <cstring>

namespace quelm::audio {

bool AudioQueue::Push(AudioBuffer& buffer) {
  const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
  // Both counters run on freely and are reduced only to index a slot, so their difference is the
  // fill: tail 9 and head 1 give 8, full.
  if (tail - head_.load(std::memory_order_acquire) >= kSlots) return false;
  slots_[tail % kSlots] = &buffer;
  // Publishes the slot and the buffer's contents together to the consumer's acquire load.
  tail_.store(tail + 1, std::memory_order_release);
  return true;
}

std::size_t AudioQueue::Pull(std::span<std::uint8_t> out) {
  std::size_t copied = 0;
  std::uint32_t head = head_.load(std::memory_order_relaxed);
  while (copied < out.size() && head != tail_.load(std::memory_order_acquire)) {
    AudioBuffer& b = *slots_[head % kSlots];
    // With 96 bytes left in this buffer and 1024 wanted, takes 96 and gets the other 928 from the
    // next.
    const std::size_t n = std::min(b.data.size() - offset_, out.size() - copied);
    std::memcpy(out.data() + copied, b.data.data() + offset_, n);
    copied += n;
    offset_ += n;
    if (offset_ == b.data.size()) {
      // Only now may the owner refill it.
      offset_ = 0;
      b.queued.store(false, std::memory_order_release);
      b.done.store(true, std::memory_order_release);
      head_.store(++head, std::memory_order_release);
    }
  }
  return copied;
}

void AudioQueue::Clear() {
  std::uint32_t head = head_.load(std::memory_order_relaxed);
  const std::uint32_t tail = tail_.load(std::memory_order_acquire);
  for (; head != tail; ++head) {
    AudioBuffer& b = *slots_[head % kSlots];
    b.queued.store(false, std::memory_order_release);
    b.done.store(true, std::memory_order_release);
  }
  // A half-played buffer was dropped too; the next starts at its first byte.
  offset_ = 0;
  head_.store(head, std::memory_order_release);
}

AudioStatus QueuedAudioDevice::Prepare(AudioBuffer& buffer) {
  if (!open_) return AudioStatus::kFailed;
  buffer.prepared = true;
  return AudioStatus::kOk;
}

AudioStatus QueuedAudioDevice::Write(AudioBuffer& buffer) {
  if (!open_ || !buffer.prepared || buffer.queued.load(std::memory_order_acquire)) return AudioStatus::kFailed;
  // The flags change before Push, since the consumer may finish the buffer as soon as it is
  // visible and a later store would overwrite its result.
  buffer.done.store(false, std::memory_order_relaxed);
  buffer.queued.store(true, std::memory_order_relaxed);
  if (!queue_.Push(buffer)) {
    buffer.queued.store(false, std::memory_order_relaxed);
    return AudioStatus::kFailed;
  }
  return AudioStatus::kOk;
}

AudioStatus QueuedAudioDevice::Unprepare(AudioBuffer& buffer) {
  if (!open_) return AudioStatus::kFailed;
  if (buffer.queued.load(std::memory_order_acquire)) return AudioStatus::kStillPlaying;
  buffer.prepared = false;
  return AudioStatus::kOk;
}

void QueuedAudioDevice::Reset() {
  if (open_) queue_.Clear();
}

void QueuedAudioDevice::Close() {
  Reset();
  open_ = false;
}

}  // namespace quelm::audio

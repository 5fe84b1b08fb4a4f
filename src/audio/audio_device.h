// The audio output the module player streams to: a device that plays whole
// buffers in the order they were written and marks each one done when it has
// finished with it. The player learns of progress only by polling the done
// flags; no callback of the device ever calls into the player.
//
// Backends: SDL2 (the default output device), a WAV file consumed at a pace
// its caller drives (capture, tests), and a null device that never plays.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/audio_format.h"

namespace quelm::audio {

// The engine's format description: devices open for what it renders.
using quelm::AudioFormat;

// One sound buffer, owned by its user. Between a successful Write and the
// moment `done` is set again it belongs to the device and must not be touched.
struct AudioBuffer {
  explicit AudioBuffer(std::size_t bytes = 0) : data(bytes) {}
  AudioBuffer(const AudioBuffer&) = delete;
  AudioBuffer& operator=(const AudioBuffer&) = delete;

  std::vector<std::uint8_t> data;
  // Set by the device when it has finished with a written buffer (and free
  // from the start); the user clears it before refilling.
  std::atomic<bool> done{true};
  // Device bookkeeping: written and not yet finished.
  std::atomic<bool> queued{false};
  bool prepared = false;
};

enum class AudioStatus {
  kOk,
  kStillPlaying,  // Unprepare of a buffer that is still queued
  kFailed,        // the device is not open, or the call made no sense
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;

  virtual bool IsOpen() const = 0;
  virtual AudioStatus Prepare(AudioBuffer& buffer) = 0;
  // Queues a prepared buffer behind those already written.
  virtual AudioStatus Write(AudioBuffer& buffer) = 0;
  // Releases a buffer: StillPlaying while it is queued; Ok for a finished or
  // never prepared one.
  virtual AudioStatus Unprepare(AudioBuffer& buffer) = 0;
  // Stops at once and hands every queued buffer back (marked done).
  virtual void Reset() = 0;
  virtual void Close() = 0;
};

// The buffer queue that every playing backend shares. One producer (Write)
// and one consumer (Pull) may run at the same time without a lock; Clear
// must not overlap Pull (each backend sees to that).
class AudioQueue {
 public:
  // False when the buffer is already queued or the queue is full.
  bool Push(AudioBuffer& buffer);
  // Copies queued sound into `out` in order, marking each buffer done as soon
  // as its last byte is taken. Returns the bytes copied; the rest of `out` is
  // left for the caller to fill with silence.
  std::size_t Pull(std::span<std::uint8_t> out);
  // Drops everything queued, marking it done.
  void Clear();

 private:
  static constexpr std::uint32_t kSlots = 8;  // power of two, more than any user queues
  std::array<AudioBuffer*, kSlots> slots_{};
  std::atomic<std::uint32_t> head_{0};  // next slot to play (consumer's)
  std::atomic<std::uint32_t> tail_{0};  // next free slot (producer's)
  std::size_t offset_ = 0;              // bytes of the head buffer already played
};

// Prepare/Write/Unprepare/Reset on top of an AudioQueue; backends decide who
// consumes it and how Reset keeps clear of the consumer.
class QueuedAudioDevice : public AudioDevice {
 public:
  bool IsOpen() const override { return open_; }
  AudioStatus Prepare(AudioBuffer& buffer) override;
  AudioStatus Write(AudioBuffer& buffer) override;
  AudioStatus Unprepare(AudioBuffer& buffer) override;
  void Reset() override;
  void Close() override;

 protected:
  AudioQueue queue_;
  bool open_ = true;
};

// A device that accepts buffers and never plays them; unprepared ones come
// back only through Reset. With `open` false it behaves like a device that
// failed to open: every call fails and no buffer is ever marked done.
std::unique_ptr<AudioDevice> MakeNullAudioDevice(bool open = true);

// The system's default output device through SDL2, fed from SDL's audio
// callback; null, with the reason in `error`, when there is none. SDL is
// loaded (dlopen) on the first call, so that programs which never open a
// device never load it.
std::unique_ptr<AudioDevice> OpenSdlAudioDevice(AudioFormat format, std::string& error);

inline constexpr std::size_t kWavHeaderBytes = 44;
// The RIFF/WAVE header of `data_bytes` bytes of PCM sound in `format`.
std::array<std::uint8_t, kWavHeaderBytes> WavHeader(AudioFormat format, std::uint32_t data_bytes);

// Plays into a standard PCM WAV file, exactly as many frames as its caller asks for.
class WavFileAudioDevice final : public QueuedAudioDevice {
 public:
  // Opens `path` for writing (an empty path only counts frames). On failure
  // returns null and says why in `error`.
  static std::unique_ptr<WavFileAudioDevice> Open(AudioFormat format, const std::filesystem::path& path,
                                                  std::string& error);
  ~WavFileAudioDevice() override;

  // Consumes exactly `frames` frames: the queued sound in order, then silence
  // once the queue runs dry. Returns the frames that came from buffers.
  std::size_t Play(std::size_t frames);
  std::uint64_t FramesPlayed() const { return frames_played_; }
  // What the last Play consumed, silence included, until the next Play.
  std::span<const std::uint8_t> LastPlayed() const { return scratch_; }

  void Reset() override;
  void Close() override;

 private:
  struct File;
  WavFileAudioDevice(AudioFormat format, std::unique_ptr<File> file);
  AudioFormat format_;
  std::mutex consume_;  // Play and Reset may come from different threads
  std::unique_ptr<File> file_;
  std::vector<std::uint8_t> scratch_;
  std::uint64_t frames_played_ = 0;
};

}  // namespace quelm::audio

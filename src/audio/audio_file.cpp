/*
 * Writes sound to a WAV file at the pace of the Play calls, with no clock of its own. Open puts
 * down a header with zero sizes, Play appends queued sound padded with silence, and Close returns
 * to the start to write the header again with the final size. Play, Reset and Close share one
 * mutex, which keeps clearing the queue apart from pulling from it.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

#include "audio/audio_device.h"

namespace quelm::audio {
namespace {

// Low byte first whatever the host's byte order: 44,100 (0xAC44) in two bytes becomes 44 AC.
void PutLe(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::array<std::uint8_t, kWavHeaderBytes> WavHeader(AudioFormat f, std::uint32_t data_bytes) {
  std::array<std::uint8_t, kWavHeaderBytes> h{};
  std::memcpy(h.data(), "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 1000 bytes of sound give 1036.
  PutLe(&h[4], 36 + data_bytes, 4);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  PutLe(&h[16], 16, 4);
  PutLe(&h[20], 1, 2);  // PCM
  PutLe(&h[22], f.channels, 2);
  PutLe(&h[24], f.sample_rate, 4);
  PutLe(&h[28], f.sample_rate * f.BlockAlign(), 4);
  PutLe(&h[32], f.BlockAlign(), 2);
  PutLe(&h[34], f.bits_per_sample, 2);
  std::memcpy(&h[36], "data", 4);
  PutLe(&h[40], data_bytes, 4);
  return h;
}

struct WavFileAudioDevice::File {
  std::ofstream out;
  bool counting_only = false;
};

std::unique_ptr<WavFileAudioDevice> WavFileAudioDevice::Open(AudioFormat format, const std::filesystem::path& path,
                                                             std::string& error) {
  // A zero block size would also make Play divide by zero.
  if (format.BlockAlign() == 0 || (format.bits_per_sample != 8 && format.bits_per_sample != 16)) {
    error = "unsupported audio format";
    return nullptr;
  }
  auto file = std::make_unique<File>();
  if (path.empty()) {
    file->counting_only = true;
  } else {
    file->out.open(path, std::ios::binary | std::ios::trunc);
    const auto header = WavHeader(format, 0);
    file->out.write(reinterpret_cast<const char*>(header.data()), header.size());
    // A failed open leaves the stream failed, so this one test covers opening and writing.
    if (!file->out) {
      error = "cannot write " + path.string();
      return nullptr;
    }
  }
  return std::unique_ptr<WavFileAudioDevice>(new WavFileAudioDevice(format, std::move(file)));
}

WavFileAudioDevice::WavFileAudioDevice(AudioFormat format, std::unique_ptr<File> file)
    : format_(format), file_(std::move(file)) {}

WavFileAudioDevice::~WavFileAudioDevice() { Close(); }

std::size_t WavFileAudioDevice::Play(std::size_t frames) {
  const std::lock_guard lock(consume_);
  if (!open_) return 0;
  const std::size_t block = format_.BlockAlign();
  scratch_.resize(frames * block);
  const std::size_t got = queue_.Pull(scratch_);
  // With 4-byte blocks, 512 frames need 2048 bytes; if the queue gave 1000, the other 1048 become
  // silence and 250 is returned.
  std::fill(scratch_.begin() + static_cast<std::ptrdiff_t>(got), scratch_.end(), format_.SilenceByte());
  if (!file_->counting_only) file_->out.write(reinterpret_cast<const char*>(scratch_.data()), scratch_.size());
  frames_played_ += frames;
  return got / block;
}

void WavFileAudioDevice::Reset() {
  const std::lock_guard lock(consume_);
  QueuedAudioDevice::Reset();
}

void WavFileAudioDevice::Close() {
  const std::lock_guard lock(consume_);
  // The destructor closes again after an explicit Close; this keeps the second call from doing
  // anything.
  if (!open_) return;
  // Clears the queue directly: Reset would lock the mutex already held here.
  queue_.Clear();
  open_ = false;
  if (file_->counting_only) return;
  // The sizes are known only now; WAV caps them at 4 GiB.
  const auto data_bytes =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(frames_played_ * format_.BlockAlign(), 0xFFFFFFFFu - 36));
  const auto header = WavHeader(format_, data_bytes);
  file_->out.seekp(0);
  file_->out.write(reinterpret_cast<const char*>(header.data()), header.size());
  file_->out.close();
}

}  // namespace quelm::audio

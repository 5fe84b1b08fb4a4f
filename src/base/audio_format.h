// The PCM format the engine renders and an audio device plays: the one
// description both sides share, so that a device is always opened for what
// the engine writes.
#pragma once

#include <cstdint>

namespace quelm {

struct AudioFormat {
  std::uint32_t sample_rate = 44'100;
  std::uint16_t channels = 2;          // interleaved, left first
  std::uint16_t bits_per_sample = 16;  // 16: signed little-endian; 8: unsigned

  constexpr std::uint32_t BlockAlign() const { return channels * bits_per_sample / 8u; }
  constexpr std::uint8_t SilenceByte() const { return bits_per_sample == 8 ? 0x80 : 0x00; }
  constexpr bool Stereo() const { return channels == 2; }
  constexpr bool Bits16() const { return bits_per_sample == 16; }
};

// What the intro plays (and minimod's default): 44,100 Hz, 16-bit stereo.
inline constexpr AudioFormat kIntroAudioFormat{};
inline constexpr std::uint32_t kIntroSampleRate = kIntroAudioFormat.sample_rate;

}  // namespace quelm

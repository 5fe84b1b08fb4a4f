#include "gfx/mirror.h"

#include <array>

namespace quelm {
namespace {

// Per byte of four pixels: the pivot (34, 0, 0) and which byte to keep (the fourth).
constexpr std::array<std::uint8_t, 16> kPivot = {34, 0, 0, 0, 34, 0, 0, 0, 34, 0, 0, 0, 34, 0, 0, 0};
constexpr std::array<std::uint8_t, 16> kKeep = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};

}  // namespace

void Mirror_Logo(FrameView frame) {
  // Whole rows, 16 bytes at a time: the frame's rows are a multiple of 4 pixels wide.
  const int row_bytes = frame.width * 4;
  for (int i = 0; i < 64; ++i) {
    const std::uint8_t* src = frame.Row(401 + i);
    std::uint8_t* dst = frame.Row(530 - i);
    const auto weight = static_cast<std::uint16_t>(i);
    // Weight i / 128 towards the source, from the pivot colour. A value below
    // its pivot moves up towards it: lower end plus the scaled distance. With
    // pivot 0 this is v * i / 128. Products stay below 2^14: 16-bit lanes, and
    // the rows are worked 16 bytes at a time, byte for byte alike.
    for (int x = 0; x < row_bytes; x += 16) {
      for (int k = 0; k < 16; ++k) {
        const std::uint16_t v = src[x + k], p = kPivot[k];
        const std::uint16_t low = v < p ? v : p;
        const auto distance = static_cast<std::uint16_t>(v < p ? p - v : v - p);
        const auto result = static_cast<std::uint8_t>(low + ((distance * weight) >> 7));
        dst[x + k] = static_cast<std::uint8_t>((result & ~kKeep[k]) | (dst[x + k] & kKeep[k]));
      }
    }
  }
}

}  // namespace quelm

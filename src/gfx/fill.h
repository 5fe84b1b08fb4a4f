// Rectangles of one colour, and the main scene's backdrop made of them.
#pragma once

#include <cstdint>

#include "gfx/frame.h"
#include "gfx/logo.h"

namespace quelm {

// A pixel's four bytes as one value: blue | green << 8 | red << 16, byte 3 zero.
constexpr std::uint32_t Bgr(int blue, int green, int red) {
  return static_cast<std::uint32_t>(blue & 0xFF) | static_cast<std::uint32_t>(green & 0xFF) << 8 |
         static_cast<std::uint32_t>(red & 0xFF) << 16;
}
constexpr std::uint32_t Grey(int level) { return Bgr(level, level, level); }

// Every pixel of `view`, all four bytes, becomes `pixel`.
void FillRect(FrameView view, std::uint32_t pixel);

// The backdrop of the main scene over the whole frame: black above and below
// the band, the colour line on the band's first and last rows, the band
// colour (blue 34) between them.
void DrawBackdrop(FrameView frame, const ColourLine& line);

}  // namespace quelm

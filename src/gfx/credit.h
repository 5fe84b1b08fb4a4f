// The credit strip above the band's right end.
#pragma once

#include <cstdint>
#include <span>

#include "gfx/frame.h"

namespace quelm {

// Draws the 90 x 5 strip (grey levels, rows 640 bytes apart in `strip`) at
// frame column 930, rows kBandTop - 7 on, each level v as blue m * v, green
// and red m * v / 2 (low 8 bits), for brightness m (0..32); a level that comes
// out 0 leaves the frame as it is, and so does a strip too short to hold it.
void DrawCreditStrip(FrameView frame, std::span<const std::uint8_t> strip, int m);

}  // namespace quelm

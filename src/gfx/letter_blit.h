// The letter blitter: one glyph slot of the logo picture onto the logo band.
#pragma once

#include "gfx/frame.h"

namespace quelm {

inline constexpr int kLogoTop = 65;  // band row of logo row 0 (frame row 299)

// x / 656 as a multiply and shifts (656 = 16 * 41; 12788 / 2^19 is 1/41 to
// within an error that stays below one step up to here): exact for
// 0 <= x <= kQuotient656Max, which a test checks value by value. The shading
// uses it for its products distance * factor, up to 255 * kShadeFastFactorMax.
inline constexpr std::int32_t kQuotient656Max = 419823;
inline constexpr std::int32_t kShadeFastFactorMax = kQuotient656Max / 255;
constexpr std::int32_t Quotient656(std::int32_t x) { return ((x >> 4) * 12788) >> 19; }

// Copies columns SrcX .. SrcX + Width - 1 of all logo rows into the main
// scene's band (BandOf the frame), rows kLogoTop on, from column DestX on,
// skipping pixels whose green byte is 0. With `shaded` (LogoShader), each
// drawn pixel is shaded brighter towards the left of the screen. No clipping:
// the caller keeps 0 <= DestX, DestX + Width <= band.width and kLogoTop +
// logo.height <= band.height. Writes bytes 0..2 of a pixel, never byte 3.
void Copy_Letter(FrameView band, ConstFrameView logo, bool shaded, int DestX, int SrcX, int Width);
// Where the processor has AVX2 (x86-64), it shades eight pixels at a time.

}  // namespace quelm

// The letter blitter: one glyph slot of the logo picture onto the logo band.
#pragma once

#include "gfx/frame.h"

namespace quelm {

inline constexpr int kLogoBandTop = 299;  // frame row of logo row 0

// Copies columns SrcX .. SrcX + Width - 1 of all logo rows to frame rows
// 299 on from column DestX on, skipping pixels whose green byte is 0. With
// `shaded` (LogoShader), each drawn pixel is shaded brighter towards the left
// of the screen. No clipping: the caller keeps 0 <= DestX, DestX + Width <=
// frame.width and 299 + logo.height <= frame.height. Writes bytes 0..2 of a
// pixel, never byte 3.
void Copy_Letter(FrameView frame, ConstFrameView logo, bool shaded, int DestX, int SrcX, int Width);

}  // namespace quelm

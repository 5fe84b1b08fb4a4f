// The letter blitter: one glyph slot of the logo picture onto the logo band.
#pragma once

#include "scene/scene_state.h"

namespace quelm {

inline constexpr int kLogoBandTop = 299;  // frame row of logo row 0

// Copies columns SrcX .. SrcX + Width - 1 of all 165 logo rows to frame rows
// 299 .. 463 from column DestX on, skipping pixels whose green byte is 0. With
// LogoShader on, each drawn pixel is shaded brighter towards the left of the
// screen. No clipping: the caller keeps 0 <= DestX and DestX + Width <= 1024.
// Writes bytes 0..2 of a pixel, never byte 3.
void Copy_Letter(SceneState& s, int DestX, int SrcX, int Width);

}  // namespace quelm

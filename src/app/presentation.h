// The tail of the frame tick: the frame buffer through the work surface onto
// the back surface, and the frame-rate line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/surface.h"
#include "gfx/frame.h"

namespace quelm {

// Locks the work surface and copies the frame into it (unlocking in every
// case); when the lock is refused the surface keeps its previous frame. Then
// draws the work surface onto the back surface, cleared to black, with the
// black colour key, row by row behind the copy: the back surface's previous
// content does not show. False when the lock was refused. A steady work
// surface is left as it is: the frame goes straight onto the back surface.
bool PresentFrame(const FrameBuffer& frame, platform::Surface& offscreen, platform::Surface& back);

// "1024 x 768 x 32 / <rate> FPS": the mode figures are fixed, only the rate varies.
std::string FrameRateText(int frame_rate);
// The frame-rate line, white on black, at the top left of the surface.
void DrawFrameRateLine(platform::Surface& surface, int frame_rate);

}  // namespace quelm

// The reflection under the logo.
#pragma once

#include "gfx/frame.h"

namespace quelm {

// Reflects rows 167..230 of the main scene's band (BandOf the frame: frame
// rows 401..464, the logo's lower part) upside down onto band rows 296..233,
// fading from just under half strength (band row 233) to the band colour
// (band row 296). Whole width; bytes 0..2 only. The caller tests MirrorEffect.
void Mirror_Logo(FrameView band);

}  // namespace quelm

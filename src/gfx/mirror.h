// The reflection under the logo.
#pragma once

#include "gfx/frame.h"

namespace quelm {

// Reflects frame rows 401..464 upside down onto rows 530..467, fading from just
// under half strength (row 467) to the band colour (row 530). Whole width;
// bytes 0..2 only. The caller tests MirrorEffect.
void Mirror_Logo(FrameView frame);

}  // namespace quelm

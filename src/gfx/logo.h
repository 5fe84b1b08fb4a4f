// The colour line and the logo picture, both computed once at start-up.
#pragma once

#include <cstdint>
#include <span>

#include "scene/scene_state.h"

namespace quelm {

void Calculate_GFX_Line(ColourLine& line);
// Expands the embedded colour-mapped logo into 32-bit pixels.
void Depack_QLM_Logo(LogoPicture& image);

}  // namespace quelm

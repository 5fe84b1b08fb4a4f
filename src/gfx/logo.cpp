#include "gfx/logo.h"

namespace quelm {

void Calculate_GFX_Line(ColourLine& line) { line.fill(0); }

void Depack_QLM_Logo(LogoPicture& image) { image.fill(0); }

}  // namespace quelm

#include "gfx/letter_blit.h"

#include <algorithm>
#include <cstdlib>

namespace quelm {
namespace {

// Moves v away from (g > 656) or towards (g < 656) the pivot p. A value below
// the pivot takes the form v + (p - v) * g / 656, not p - ..., so both cases
// read as "lower end plus the scaled distance". The division truncates towards
// zero; only the low 8 bits are kept.
inline std::uint8_t Shade(int v, int p, int g) {
  return static_cast<std::uint8_t>(std::min(v, p) + std::abs(v - p) * g / 656);
}

}  // namespace

void Copy_Letter(SceneState& s, int DestX, int SrcX, int Width) {
  const std::uint8_t* src_row = s.LogoImage.data() + 4 * SrcX;
  std::uint8_t* dst_row = s.Row(kLogoBandTop) + 4 * DestX;
  const bool shaded = s.LogoShader != 0;
  for (int r = 0; r < kLogoHeight; ++r, src_row += kLogoStride, dst_row += kFrameStride) {
    if (!shaded) {
      for (int e = 0; e < Width; ++e) {
        const std::uint8_t* src = src_row + 4 * e;
        if (src[1] == 0) continue;  // transparent: green alone decides
        std::uint8_t* dst = dst_row + 4 * e;
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      }
      continue;
    }
    // The factor falls by one per drawn pixel, not per column: a letter with its
    // left edge on column 134 starts every row at 756.
    int g = 756 - (DestX - 134);
    for (int e = 0; e < Width; ++e) {
      const std::uint8_t* src = src_row + 4 * e;
      if (src[1] == 0) continue;
      std::uint8_t* dst = dst_row + 4 * e;
      dst[0] = Shade(src[0], 44, g);
      dst[1] = Shade(src[1], 4, g);
      dst[2] = static_cast<std::uint8_t>(src[2] * g / 656);
      --g;
    }
  }
}

}  // namespace quelm

#include "gfx/mirror.h"

#include <algorithm>
#include <cstdlib>

namespace quelm {

void Mirror_Logo(SceneState& s) {
  for (int i = 0; i < 64; ++i) {
    const std::uint8_t* src = s.Row(401 + i);
    std::uint8_t* dst = s.Row(530 - i);
    // Weight i / 128 towards the source, from the pivot colour (34, 0, 0). A
    // blue below 34 moves up towards it: lower end plus the scaled distance.
    for (int x = 0; x < 4 * kFrameWidth; x += 4) {
      const int blue = src[x];
      dst[x + 0] = static_cast<std::uint8_t>(std::min(blue, 34) + ((std::abs(blue - 34) * i) >> 7));
      dst[x + 1] = static_cast<std::uint8_t>((src[x + 1] * i) >> 7);
      dst[x + 2] = static_cast<std::uint8_t>((src[x + 2] * i) >> 7);
    }
  }
}

}  // namespace quelm

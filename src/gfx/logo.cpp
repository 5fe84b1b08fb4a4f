#include "gfx/logo.h"

#include "assets/logo_tga.h"

namespace quelm {

void Calculate_GFX_Line(ColourLine& line) {
  line.fill(0);
  for (int i = 0; i < 512; ++i) {
    // start + (end - start) * i div 512 per channel, from (34, 17, 0) towards (255, 187, 119).
    const auto blue = static_cast<std::uint8_t>(34 + 221 * i / 512);
    const auto green = static_cast<std::uint8_t>(17 + 170 * i / 512);
    const auto red = static_cast<std::uint8_t>(119 * i / 512);
    for (const int x : {i, kFrameWidth - 1 - i}) {
      line[4 * x + 0] = blue;
      line[4 * x + 1] = green;
      line[4 * x + 2] = red;
    }
  }
}

void Depack_QLM_Logo(LogoPicture& image, std::span<const std::uint8_t> tga) {
  image.fill(0);
  if (tga.size() < kLogoTgaSize) return;
  const std::uint8_t* map = tga.data() + kLogoTgaHeaderSize;
  const std::uint8_t* index = map + kLogoTgaColourMapSize;
  // The colour map is stored blue, green, red: the frame buffer's order already.
  for (int n = 0; n < kLogoWidth * kLogoHeight; ++n) {
    const std::uint8_t* entry = map + 3 * index[n];
    std::uint8_t* pixel = image.data() + 4 * n;
    pixel[0] = entry[0];
    pixel[1] = entry[1];
    pixel[2] = entry[2];
  }
}

void Depack_QLM_Logo(LogoPicture& image) { Depack_QLM_Logo(image, assets::logo_tga()); }

}  // namespace quelm

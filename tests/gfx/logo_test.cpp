/*
 * Checks the colour line, the embedded logo image and its expansion into four-byte pixels. The
 * asset test pins the image layout: an 18-byte header, 256 colour map entries of three bytes, then
 * one index byte per pixel from offset 786. The expansion test reads the same offsets to work out
 * each expected pixel, so a change of layout affects both. Output buffers are filled with a marker
 * first, so that bytes left unwritten show up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "assets/logo_tga.h"
#include "gfx/logo.h"

namespace quelm {
namespace {

std::array<int, 3> LinePixel(const ColourLine& line, int x) { return {line[4 * x], line[4 * x + 1], line[4 * x + 2]}; }

TEST(ColourLine, EndsMiddleAndSymmetry) {
  ColourLine line;
  line.fill(0xEE);
  Calculate_GFX_Line(line);
  EXPECT_EQ(LinePixel(line, 0), (std::array<int, 3>{34, 17, 0}));
  EXPECT_EQ(LinePixel(line, 1023), (std::array<int, 3>{34, 17, 0}));
  EXPECT_EQ(LinePixel(line, 256), (std::array<int, 3>{144, 102, 59}));
  EXPECT_EQ(LinePixel(line, 511), (std::array<int, 3>{254, 186, 118}));
  EXPECT_EQ(LinePixel(line, 512), (std::array<int, 3>{254, 186, 118}));
  for (int i = 0; i < 512; ++i) ASSERT_EQ(LinePixel(line, i), LinePixel(line, 1023 - i)) << i;
  for (int x = 0; x < kFrameWidth; ++x) ASSERT_EQ(line[4 * x + 3], 0) << x;
}

// The artwork's contract: header, colour map, and ink only inside the glyph slots.
TEST(LogoAsset, HeaderColourMapAndSlots) {
  const auto tga = assets::logo_tga();
  // 18 header bytes + 256 * 3 colour map bytes + 625 * 165 indices = 103,911; the header below
  // holds the width as 0x71, 0x02 and the height as 0xA5, 0.
  ASSERT_EQ(tga.size(), 103911u);
  const std::vector<std::uint8_t> header(tga.begin(), tga.begin() + 18);
  EXPECT_EQ(header, (std::vector<std::uint8_t>{0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 0x71, 0x02, 0xA5, 0, 8, 0x20}));

  auto entry = [&](int k) { return std::array<int, 3>{tga[18 + 3 * k], tga[19 + 3 * k], tga[20 + 3 * k]}; };
  EXPECT_EQ(entry(255), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(entry(253), (std::array<int, 3>{68, 34, 0}));
  EXPECT_EQ(entry(252), (std::array<int, 3>{34, 0, 0}));
  EXPECT_EQ(entry(0), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(entry(254), (std::array<int, 3>{255, 255, 255}));
  bool darkest_present = false;
  for (int k = 1; k <= 251; ++k) {
    const auto e = entry(k);
    // Green of at least 2 keeps these entries opaque, since Copy_Letter skips pixels whose green
    // is 0.
    EXPECT_TRUE(e[0] >= 36 && e[0] <= 224 && e[1] >= 2 && e[1] <= 194 && e[2] <= 160) << "entry " << k;
    darkest_present |= e == std::array<int, 3>{36, 2, 0};
  }
  EXPECT_TRUE(darkest_present);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(entry(k)[1] == 0, k == 252 || k == 255) << "entry " << k;

  struct Slot {
    int first, last;
  };
  // Both ends are inclusive. Each range lies within a slot used for blitting, such as columns
  // 112..187 in the 80 columns from 110.
  const Slot slots[] = {{0, 97}, {112, 187}, {198, 270}, {280, 348}, {366, 426}, {475, 528}, {550, 623}};
  std::array<int, 7> ink{};
  for (int y = 0; y < kLogoHeight; ++y)
    for (int x = 0; x < kLogoWidth; ++x) {
      const int k = tga[786 + y * kLogoWidth + x];
      ASSERT_TRUE(k != 0 && k != 254) << x << "," << y;
      // Index 255 alone is background here; 252 also has green 0 but counts as ink and must stay
      // inside a slot.
      if (k == 255) continue;
      ASSERT_GE(y, 1) << "ink in row 0 at column " << x;
      const auto slot =
          std::find_if(std::begin(slots), std::end(slots), [x](Slot s) { return x >= s.first && x <= s.last; });
      ASSERT_NE(slot, std::end(slots)) << "ink outside the slots at " << x << "," << y;
      ++ink[slot - std::begin(slots)];
    }
  for (int s = 0; s < 7; ++s) EXPECT_GT(ink[s], 2000) << "slot " << s;
}

TEST(LogoExpansion, EveryPixelTakesItsColourMapEntry) {
  const auto tga = assets::logo_tga();
  auto image = std::make_unique<LogoPicture>();
  image->fill(0x99);
  Depack_QLM_Logo(*image);
  for (int n = 0; n < kLogoWidth * kLogoHeight; ++n) {
    const int k = tga[786 + n];
    const std::uint8_t* p = image->data() + 4 * n;
    ASSERT_TRUE(p[0] == tga[18 + 3 * k] && p[1] == tga[19 + 3 * k] && p[2] == tga[20 + 3 * k] && p[3] == 0)
        << "pixel " << n;
  }
}

TEST(LogoExpansion, ShortImageLeavesThePictureTransparent) {
  // One byte short, with a non-zero filler, so that a partly expanded picture would fail the check
  // for zeros.
  const std::vector<std::uint8_t> truncated(kLogoTgaSize - 1, 7);
  auto image = std::make_unique<LogoPicture>();
  image->fill(0x99);
  Depack_QLM_Logo(*image, truncated);
  EXPECT_TRUE(std::all_of(image->begin(), image->end(), [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace quelm

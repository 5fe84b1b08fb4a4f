/*
 * Puts single marked pixels into a band-coloured frame, runs Mirror_Logo and checks where each
 * lands and how far it has faded. Row y is reflected onto row 931 - y, so rows 401..464 fill rows
 * 530 up to 467.
 */
#include <gtest/gtest.h>

#include <memory>

#include "base/cpu_features.h"
#include "gfx/mirror.h"
#include "scene/scene_state.h"

namespace quelm {
namespace {

using Pixel = std::array<int, 4>;

// On every route the processor allows.
TEST(MirrorLogo, ReflectsAndFadesTowardsTheBandColour) {
  auto s = MakeSceneState();
  for (const VectorLevel level : SupportedVectorLevels()) {
    const ScopedVectorLevel route(level);
    SCOPED_TRACE(VectorLevelName(level));
    for (int i = 0; i < kFrameWidth * kFrameHeight; ++i) {
      s->Frame[4 * i + 0] = 34;
      s->Frame[4 * i + 3] = 0x11;  // never written by the mirror
    }
    auto set = [&](int x, int y, Pixel p) {
      for (int c = 0; c < 4; ++c) s->Row(y)[4 * x + c] = static_cast<std::uint8_t>(p[c]);
    };
    auto at = [&](int x, int y) {
      const std::uint8_t* p = s->Row(y) + 4 * x;
      return Pixel{p[0], p[1], p[2], p[3]};
    };
    set(100, 463, {224, 194, 160, 0x11});  // the logo's bottom row, i = 62
    set(200, 401, {200, 50, 60, 0x11});    // i = 0
    set(300, 464, {10, 0, 0, 0x11});       // below the pivot, i = 63
    // These rows border the reflection on both sides and must keep their values.
    for (const int y : {465, 466, 531, 532}) set(5, y, {1, 2, 3, 0x11});

    Mirror_Logo(BandOf(s->View()));

    // With i = 62, blue is 34 + (224 - 34) * 62 / 128 = 126, green 194 * 62 / 128 = 93 and red 160
    // * 62 / 128 = 77.
    EXPECT_EQ(at(100, 468), (Pixel{126, 93, 77, 0x11}));
    EXPECT_EQ(at(200, 530), (Pixel{34, 0, 0, 0x11}));
    EXPECT_EQ(at(300, 467), (Pixel{10 + 24 * 63 / 128, 0, 0, 0x11}));
    EXPECT_EQ(at(0, 467), (Pixel{34, 0, 0, 0x11}));  // plain band stays plain
    for (const int y : {465, 466, 531, 532}) EXPECT_EQ(at(5, y), (Pixel{1, 2, 3, 0x11})) << y;
  }
}

}  // namespace
}  // namespace quelm

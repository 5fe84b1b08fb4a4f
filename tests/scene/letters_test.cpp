/*
 * Steps the swinging-letter drawing through a prepared scene and checks both the scene record and
 * the frame it leaves. Each Backdrop_And_Letters call draws with the current SwingAngle and then
 * adds 4, so from a fresh scene tick n shows angle 4(n - 1); a test reaches a pose by repeated
 * calls or by setting the angle first. LetterX and LetterOrderReversed then describe the picture
 * just drawn, and the overlap test derives its expected pixels from them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include "scene/drawing_scene.h"
#include "scene/scene_stages.h"
#include "support/golden.h"

namespace quelm {
namespace {

using testing::MakeDrawingScene;
using testing::PixelAt;
using testing::RowIs;
using Positions = std::array<std::int32_t, kLetterCount>;

// Ticks 1, 65 and 193 draw at angles 0, 256 and 768, where the positions are compared. The order
// flag flips one tick before each outer pose, at 64 and 192; an entry without x checks just that
// flag.
TEST(SwingingLetters, PositionsAndDrawOrderOverTheSwing) {
  struct Expect {
    std::optional<Positions> x;
    int reversed;
  };
  const std::map<int, Expect> at_tick = {
      {1, {Positions{462, 470, 476, 478, 490, 500, 502, 508, 506}, 0}},  // gathered in the middle
      {63, {std::nullopt, 0}},
      {64, {std::nullopt, 1}},
      {65, {Positions{790, 698, 624, 548, 488, 366, 302, 242, 178}, 1}},  // mirrored arrangement
      {191, {std::nullopt, 1}},
      {192, {std::nullopt, 0}},
      {193, {Positions{134, 242, 328, 408, 492, 634, 702, 774, 834}, 0}},  // the readable logo
  };
  auto s = MakeDrawingScene();
  for (int tick = 1; tick <= 193; ++tick) {
    Backdrop_And_Letters(*s);
    EXPECT_EQ(s->SwingAngle, 4 * tick);
    const auto it = at_tick.find(tick);
    if (it == at_tick.end()) continue;
    if (it->second.x) {
      EXPECT_EQ(s->LetterX, *it->second.x) << "tick " << tick;
    }
    EXPECT_EQ(s->LetterOrderReversed, it->second.reversed) << "tick " << tick;
  }
}

// The angle is never wrapped: past the top of its range it runs on in the same phase.
TEST(SwingingLetters, AngleRunsOnPastItsRange) {
  auto s = MakeDrawingScene();
  s->SwingAngle = 2147483644;  // 1020 modulo 1024
  Backdrop_And_Letters(*s);
  // Adding 4 gives 2147483648, which comes out as the lowest 32-bit value. That is a multiple of
  // 1024, so the phase carries on at 0.
  EXPECT_EQ(s->SwingAngle, std::numeric_limits<std::int32_t>::min());
  Backdrop_And_Letters(*s);  // angle 0 modulo 1024: gathered in the middle
  EXPECT_EQ(s->LetterX, (Positions{462, 470, 476, 478, 490, 500, 502, 508, 506}));
}

// Each slot painted in one opaque colour of its own: where letters overlap, the
// one drawn later shows.
TEST(SwingingLetters, LaterLetterCoversEarlierWhereTheyOverlap) {
  constexpr int kSlotX[kLetterCount] = {0, 110, 196, 278, 364, 474, 548, 474, 474};
  constexpr int kSlotW[kLetterCount] = {100, 80, 78, 72, 64, 56, 76, 56, 56};
  auto s = MakeDrawingScene();
  s->LogoShader = false;
  s->MirrorEffect = false;
  for (int y = 0; y < kLogoHeight; ++y)
    for (int x = 0; x < kLogoWidth; ++x) {
      std::uint8_t* p = s->LogoImage.data() + y * kLogoStride + 4 * x;
      p[0] = static_cast<std::uint8_t>(x);  // blue and green tell the slot column
      // Column 300 becomes blue 44, green 2. Green is at least 1, so a letter pixel cannot be
      // taken for the backdrop, whose green is 0.
      p[1] = static_cast<std::uint8_t>(1 + (x >> 8));
      p[2] = 0;
    }
  for (int tick = 1; tick <= 192; ++tick) {
    Backdrop_And_Letters(*s);
    // The order changes between 63 and 64 and back between 191 and 192, so these ticks cover both
    // sides of each change.
    if (tick != 63 && tick != 64 && tick != 191 && tick != 192) continue;
    const bool reversed = tick == 64 || tick == 191;
    ASSERT_EQ(s->LetterOrderReversed, reversed);
    // Expected source column under each frame column: the last drawn letter covering it.
    std::array<int, kFrameWidth> expected;
    expected.fill(-1);
    int overlaps = 0;
    for (int k = 0; k < kLetterCount; ++k) {
      const int i = reversed ? kLetterCount - 1 - k : k;
      for (int e = 0; e < kSlotW[i]; ++e) {
        int& slot_column = expected[s->LetterX[i] + e];
        // Slots 5, 7 and 8 share their source columns, so the same source column landing twice
        // would not reveal the order and is not counted.
        overlaps += slot_column >= 0 && slot_column != kSlotX[i] + e;
        slot_column = kSlotX[i] + e;
      }
    }
    // Without a real overlap the pixel checks below would pass in either drawing order.
    EXPECT_GT(overlaps, 0) << "tick " << tick;
    for (int x = 0; x < kFrameWidth; ++x) {
      const int blue = expected[x] < 0 ? 34 : expected[x] & 0xFF;
      const int green = expected[x] < 0 ? 0 : 1 + (expected[x] >> 8);
      ASSERT_EQ(PixelAt(*s, x, 350)[0], blue) << "tick " << tick << " column " << x;
      ASSERT_EQ(PixelAt(*s, x, 350)[1], green) << "tick " << tick << " column " << x;
    }
  }
}

TEST(SwingingLetters, BackdropBands) {
  auto s = MakeDrawingScene();
  // Stale bytes expose pixels the drawing skips, down to the fourth byte, which must end as 0.
  s->Frame.fill(0x77);
  Backdrop_And_Letters(*s);
  for (int y = 0; y < 234; ++y) ASSERT_TRUE(RowIs(*s, y, 0, 0, 0)) << y;
  for (int y = 534; y < kFrameHeight; ++y) ASSERT_TRUE(RowIs(*s, y, 0, 0, 0)) << y;
  for (const int y : {234, 533}) EXPECT_EQ(std::memcmp(s->Row(y), s->GfxLine.data(), kFrameStride), 0) << y;
  for (const int y : {235, 298, 464, 465, 466, 467, 531, 532}) EXPECT_TRUE(RowIs(*s, y, 34, 0, 0)) << y;
  for (int i = 0; i < kFrameWidth * kFrameHeight; ++i) ASSERT_EQ(s->Frame[4 * i + 3], 0) << "pixel " << i;
}

TEST(SwingingLetters, MirrorOffLeavesTheReflectionRowsToTheBackdrop) {
  auto s = MakeDrawingScene();
  s->SwingAngle = 768;  // the readable logo
  Backdrop_And_Letters(*s);
  bool reflected = false;
  // One differing row proves that the reflection is drawn in this pose, so the clean rows expected
  // below mean something.
  for (int y = 468; y <= 530; ++y) reflected |= !RowIs(*s, y, 34, 0, 0);
  EXPECT_TRUE(reflected);

  // The first call moved the angle on to 772. Reusing the frame also shows that the backdrop wipes
  // the earlier reflection.
  s->SwingAngle = 768;
  s->MirrorEffect = false;
  Backdrop_And_Letters(*s);
  for (int y = 467; y <= 530; ++y) EXPECT_TRUE(RowIs(*s, y, 34, 0, 0)) << y;
}

TEST(SwingingLetters, GoldenFrames) {
  auto s = MakeDrawingScene();
  for (int tick = 1; tick <= 193; ++tick) {
    if (tick == 193) {
      // Copied before the tick 193 call, so it draws the same angle 768 while the main run keeps
      // its effects.
      auto plain = std::make_unique<SceneState>(*s);
      plain->LogoShader = false;
      plain->MirrorEffect = false;
      Backdrop_And_Letters(*plain);
      EXPECT_TRUE(
          testing::MatchesGolden("main_193_plain", plain->Frame.data(), kFrameWidth, kFrameHeight, kFrameStride));
    }
    Backdrop_And_Letters(*s);
    if (tick == 1 || tick == 65 || tick == 193) {
      char name[16];
      std::snprintf(name, sizeof name, "main_%03d", tick);
      EXPECT_TRUE(testing::MatchesGolden(name, s->Frame.data(), kFrameWidth, kFrameHeight, kFrameStride));
    }
  }
}

}  // namespace
}  // namespace quelm

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/cpu_features.h"
#include "gfx/letter_blit.h"
#include "gfx/logo.h"
#include "scene/scene_state.h"

namespace quelm {
namespace {

using Bgr = std::array<int, 3>;

class LetterBlit : public ::testing::Test {
 protected:
  void SetUp() override {
    s->Frame.fill(0x5A);   // byte 3 included: the blitter must leave it
    s->LogoImage.fill(0);  // all transparent
  }
  void SetLogo(int x, int y, Bgr c) {
    std::uint8_t* p = s->LogoImage.data() + y * kLogoStride + 4 * x;
    for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(c[i]);
  }
  std::array<int, 4> Frame(int x, int y) const {
    const std::uint8_t* p = s->Row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
  }
  std::unique_ptr<SceneState> s = MakeSceneState();
};

// One opaque pixel as the first of its row, so the factor is g = 890 - DestX;
// on every route the processor allows.
TEST_F(LetterBlit, ShadingOfTheFirstDrawnPixel) {
  struct Case {
    int shader, dest_x;
    Bgr source, expected;
  };
  const Case cases[] = {
      {1, 134, {224, 194, 160}, {251, 222, 184}},  // g = 756: brighter
      {1, 234, {200, 100, 50}, {200, 100, 50}},    // g = 656 keeps values at or above the pivot
      {1, 234, {36, 2, 0}, {44, 4, 0}},            // ... and lifts those below it onto the pivot
      {1, 134, {36, 2, 0}, {45, 4, 0}},            // above 656 slightly past the pivot
      {1, 834, {224, 194, 160}, {59, 20, 13}},     // g = 56: towards dark blue
      {1, 0, {255, 255, 255}, {74, 88, 89}},       // g = 890: low 8 bits kept
      {1, 234, {0, 1, 0}, {44, 4, 0}},             // green 1 is opaque
      {1, 900, {224, 194, 160}, {42, 2, 254}},     // g = -10: quotients truncate towards zero
      {0, 500, {224, 194, 160}, {224, 194, 160}},  // shader off: plain copy
      {0, 500, {0, 1, 0}, {0, 1, 0}},
  };
  for (const VectorLevel level : SupportedVectorLevels())
    for (const Case& c : cases) {
      const ScopedVectorLevel route(level);
      SetUp();
      s->LogoShader = c.shader != 0;
      SetLogo(10, 5, c.source);
      Copy_Letter(BandOf(s->View()), ViewOf(s->LogoImage), s->LogoShader, c.dest_x, 10, 1);
      EXPECT_EQ(Frame(c.dest_x, 304), (std::array<int, 4>{c.expected[0], c.expected[1], c.expected[2], 0x5A}))
          << VectorLevelName(level) << ": shader " << c.shader << " DestX " << c.dest_x;
    }
}

TEST_F(LetterBlit, TransparencyGoesByGreenAlone) {
  for (const int shader : {0, 1}) {
    SetUp();
    s->LogoShader = shader != 0;
    SetLogo(0, 0, {34, 0, 0});
    SetLogo(1, 0, {255, 0, 255});
    Copy_Letter(BandOf(s->View()), ViewOf(s->LogoImage), s->LogoShader, 400, 0, 2);
    EXPECT_EQ(Frame(400, 299), (std::array<int, 4>{0x5A, 0x5A, 0x5A, 0x5A}));
    EXPECT_EQ(Frame(401, 299), (std::array<int, 4>{0x5A, 0x5A, 0x5A, 0x5A}));
  }
}

// The factor falls per drawn pixel, not per column: after 49 drawn pixels and
// 50 skipped ones the last pixel of the row still gets g = 756 - 49.
TEST_F(LetterBlit, FactorCountsDrawnPixelsOnly) {
  for (int e = 0; e < 100; ++e)
    if (e < 10 || e >= 60) SetLogo(e, 0, {224, 194, 160});
  Copy_Letter(BandOf(s->View()), ViewOf(s->LogoImage), s->LogoShader, 134, 0, 100);
  EXPECT_EQ(Frame(134, 299)[0], 251);                        // g = 756
  EXPECT_EQ(Frame(134 + 99, 299)[0], 44 + 180 * 707 / 656);  // 237, g = 707
  EXPECT_EQ(Frame(134 + 30, 299)[0], 0x5A);                  // a gap stays as it was
}

TEST_F(LetterBlit, CopiesTheSlotOntoTheLogoBandAndNothingElse) {
  s->LogoShader = false;
  for (int y = 0; y < kLogoHeight; ++y)
    for (int x = 110; x < 190; ++x) SetLogo(x, y, {x, 1 + y, (x + y) & 0xFF});
  Copy_Letter(BandOf(s->View()), ViewOf(s->LogoImage), s->LogoShader, 300, 110, 80);
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) {
      const bool inside = y >= 299 && y <= 463 && x >= 300 && x < 380;
      const int r = y - 299, sx = x - 300 + 110;
      const std::array<int, 4> expected =
          inside ? std::array<int, 4>{sx, 1 + r, (sx + r) & 0xFF, 0x5A} : std::array<int, 4>{0x5A, 0x5A, 0x5A, 0x5A};
      ASSERT_EQ(Frame(x, y), expected) << x << "," << y;
    }
}

TEST_F(LetterBlit, WidthZeroDrawsNothing) {
  SetLogo(0, 0, {224, 194, 160});
  Copy_Letter(BandOf(s->View()), ViewOf(s->LogoImage), s->LogoShader, 134, 0, 0);
  EXPECT_TRUE(std::all_of(s->Frame.begin(), s->Frame.end(), [](std::uint8_t b) { return b == 0x5A; }));
}

// Every vector route the processor allows draws what the portable route
// draws: every glyph slot of the logo at every left edge, and a speckled
// logo (every run of drawn and skipped pixels) in slots of many widths.
TEST_F(LetterBlit, VectorRouteDrawsWhatThePortableRouteDraws) {
  if (SupportedVectorLevels().size() < 2) GTEST_SKIP() << "no vector route on this processor";
  struct Slot {
    int src_x, width;
  };
  std::mt19937 random(7);
  for (std::uint8_t& b : s->Frame) b = static_cast<std::uint8_t>(random());
  const auto background = std::make_unique<SceneState>(*s);
  auto speckled = std::make_unique<LogoPicture>();
  for (std::size_t i = 0; i < speckled->size(); ++i)
    (*speckled)[i] = static_cast<std::uint8_t>(i % 4 == 1 && random() % 2 ? 0 : random());
  auto logo = std::make_unique<LogoPicture>();
  Depack_QLM_Logo(*logo);
  const std::vector<std::pair<const LogoPicture*, std::vector<Slot>>> logos = {
      {logo.get(), {{0, 100}, {110, 80}, {196, 78}, {278, 72}, {364, 64}, {474, 56}, {548, 76}}},
      {speckled.get(), {{0, 1}, {3, 7}, {20, 8}, {40, 9}, {60, 17}, {100, 100}, {0, kLogoWidth}}},
  };
  auto portable = std::make_unique<SceneState>(*s);
  int compared = 0;
  for (const auto& [picture, slots] : logos)
    for (const Slot& slot : slots)
      for (int dest_x = 0; dest_x + slot.width <= kFrameWidth; ++dest_x) {
        Copy_Letter(BandOf(s->View()), ViewOf(*picture), true, dest_x, slot.src_x, slot.width);
        const ScopedVectorLevel route(VectorLevel::kPortable);
        Copy_Letter(BandOf(portable->View()), ViewOf(*picture), true, dest_x, slot.src_x, slot.width);
        for (int y = kBandTop + kLogoTop; y < kBandTop + kLogoTop + kLogoHeight; ++y) {
          const std::size_t at = static_cast<std::size_t>(y) * kFrameStride + 4 * static_cast<std::size_t>(dest_x);
          const std::size_t bytes = 4 * static_cast<std::size_t>(slot.width);
          ASSERT_EQ(std::memcmp(&s->Frame[at], &portable->Frame[at], bytes), 0)
              << "slot " << slot.src_x << "+" << slot.width << " at " << dest_x << ", row " << y;
          std::memcpy(&s->Frame[at], &background->Frame[at], bytes);
          std::memcpy(&portable->Frame[at], &background->Frame[at], bytes);
        }
        ++compared;
      }
  EXPECT_GT(compared, 0);
}

// The shading's quotient by 656 as a multiply and shifts: the same as the
// division for every product it is used for.
TEST(Quotient656, EqualsTheDivisionOverItsWholeRange) {
  static_assert(255 * kShadeFastFactorMax <= kQuotient656Max);
  std::int32_t wrong = 0, first_wrong = -1;
  for (std::int32_t x = 0; x <= kQuotient656Max; ++x)
    if (Quotient656(x) != x / 656) {
      if (first_wrong < 0) first_wrong = x;
      ++wrong;
    }
  EXPECT_EQ(wrong, 0) << "first at " << first_wrong;
}

}  // namespace
}  // namespace quelm

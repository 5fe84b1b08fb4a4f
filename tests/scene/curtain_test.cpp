/*
 * Checks the opening curtain by calling Opening_Curtain directly on a drawing scene, without the
 * later stages. Each call paints the frame for the current CurtainTick, then raises that counter
 * by one, so a test can step through the run or set the counter to reach one frame.
 */
#include <gtest/gtest.h>

#include <vector>

#include "scene/drawing_scene.h"
#include "scene/scene_stages.h"
#include "support/golden.h"

namespace quelm {
namespace {

using testing::MakeDrawingScene;
using testing::RowIs;

TEST(OpeningCurtain, FirstThirtyOneFramesAreBlack) {
  auto s = MakeDrawingScene();
  // Non-black filler makes the test fail if the curtain leaves old pixels instead of writing black
  // itself.
  s->Frame.fill(0x5A);
  for (int tick = 1; tick <= 31; ++tick) {
    Opening_Curtain(*s);
    for (int y = 0; y < kFrameHeight; ++y) ASSERT_TRUE(RowIs(*s, y, 0, 0, 0)) << "tick " << tick << " row " << y;
  }
}

// White rows [first, last] for the curtain drawn at CurtainTick = index.
TEST(OpeningCurtain, PaintsTheRowsOfItsTop) {
  struct Case {
    int index, first, last;
  };
  // While top is negative the last white row is top + 299 (-228 + 299 = 71); from 17 on it is top
  // + 298 (17 + 298 = 315).
  const Case cases[] = {
      {31, 0, 0},     // top -299: one row shows
      {40, 0, 71},    // top -228
      {51, 0, 291},   // top -8
      {52, 17, 315},  // top 17: on screen, 299 rows
      {60, 234, 532}, {90, 117, 415}, {359, 234, 532},
  };
  // One scene serves all cases, so rows left white by the previous case must be blackened again:
  // 416 to 532 between indexes 60 and 90.
  auto s = MakeDrawingScene();
  for (const Case& c : cases) {
    s->CurtainTick = c.index;
    Opening_Curtain(*s);
    EXPECT_EQ(s->CurtainTick, c.index + 1);
    for (int y = 0; y < kFrameHeight; ++y) {
      const bool white = y >= c.first && y <= c.last;
      ASSERT_TRUE(white ? RowIs(*s, y, 255, 255, 255) : RowIs(*s, y, 0, 0, 0)) << "index " << c.index << " row " << y;
    }
  }
}

TEST(OpeningCurtain, MusicStartsInTheThreeHundredSixtiethTick) {
  auto s = MakeDrawingScene();
  std::vector<int> play_ticks;
  for (int tick = 1; s->CurtainTick < kCurtainTicks; ++tick) {
    const SceneRequests r = Opening_Curtain(*s);
    if (r.play_music) play_ticks.push_back(tick);
    EXPECT_FALSE(r.stop_music || r.destroy_music || r.close_form) << tick;
  }
  EXPECT_EQ(play_ticks, std::vector<int>{360});
  EXPECT_EQ(s->CurtainTick, kCurtainTicks);
}

TEST(OpeningCurtain, GoldenFrame) {
  auto s = MakeDrawingScene();
  s->CurtainTick = 45;
  Opening_Curtain(*s);
  EXPECT_TRUE(testing::MatchesGolden("curtain_045", s->Frame.data(), kFrameWidth, kFrameHeight, kFrameStride));
}

}  // namespace
}  // namespace quelm

/*
 * Checks two pure calculations against tables: which offered mode suits a 1024 x 768, 32-bit, 60
 * Hz full screen, and where a window of that size goes on a desktop.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/display_modes.h"

namespace quelm::platform {
namespace {

struct ModeCase {
  const char* what;
  std::vector<DisplayModeInfo> offered;
  int want_width, want_height, want_refresh;  // 0 x 0: no mode
};

TEST(FullScreenMode, ChoosesByExactThenRatioThenSize) {
  // The wanted ratio is 4:3, so 1400 x 1050 beats the smaller 1280 x 1024. Most lists put the
  // right mode after a wrong one, so taking the first entry fails.
  const std::vector<ModeCase> cases = {
      {"exact size wins over everything",
       {{1280, 960, 32, 60}, {1024, 768, 32, 60}, {800, 600, 32, 60}},
       1024,
       768,
       60},
      {"exact size needs 32 bits", {{1024, 768, 16, 60}, {1280, 960, 32, 60}}, 1280, 960, 60},
      {"smallest of the same ratio", {{1920, 1080, 32, 60}, {1600, 1200, 32, 60}, {1280, 960, 32, 60}}, 1280, 960, 60},
      {"ratio beats a smaller other ratio", {{1280, 1024, 32, 60}, {1400, 1050, 32, 60}}, 1400, 1050, 60},
      {"else the smallest large enough",
       {{1920, 1080, 32, 60}, {1280, 1024, 32, 60}, {1280, 720, 32, 60}},
       1280,
       1024,
       60},
      {"too small in one direction does not count", {{1280, 720, 32, 60}, {1000, 800, 32, 60}}, 0, 0, 0},
      {"nothing offered", {}, 0, 0, 0},
      {"refresh nearest the tick rate among equal sizes",
       {{1024, 768, 32, 144}, {1024, 768, 32, 60}, {1024, 768, 32, 75}},
       1024,
       768,
       60},
  };
  for (const ModeCase& c : cases) {
    const auto chosen = ChooseFullScreenMode(c.offered, 1024, 768, 32, 60);
    // Zero width stands for an expected empty result; the continue keeps the checks below from
    // reading a mode that isn't there.
    if (c.want_width == 0) {
      EXPECT_FALSE(chosen.has_value()) << c.what;
      continue;
    }
    // Has to be an ASSERT, because the next lines dereference the optional; a failure ends the
    // test and skips the remaining cases.
    ASSERT_TRUE(chosen.has_value()) << c.what;
    EXPECT_EQ(chosen->width, c.want_width) << c.what;
    EXPECT_EQ(chosen->height, c.want_height) << c.what;
    EXPECT_EQ(chosen->refresh_hz, c.want_refresh) << c.what;
  }
}

// Each offset is half of screen minus window: (1920 - 1024) / 2 = 448 and (1080 - 768) / 2 = 156.
// Division rounds toward zero, so -1 gives 0, where an arithmetic shift would give -1.
TEST(WindowPosition, CentredWithSignedHalving) {
  struct Case {
    int screen_w, screen_h, left, top;
  } const cases[] = {
      {1920, 1080, 448, 156}, {1024, 768, 0, 0},
      {800, 600, -112, -84},  // a desktop smaller than the window: negative, still centred
      {1023, 767, 0, 0},      // -1 halved as a signed number
      {640, 1024, -192, 128},
  };
  for (const Case& c : cases) {
    const Point p = CentredWindowPosition(c.screen_w, c.screen_h, 1024, 768);
    EXPECT_EQ(p.x, c.left) << c.screen_w << "x" << c.screen_h;
    EXPECT_EQ(p.y, c.top) << c.screen_w << "x" << c.screen_h;
  }
}

}  // namespace
}  // namespace quelm::platform

/*
 * Feeds key presses straight to the form's key handler and checks the scene flags and display mode
 * they leave. Each table row gets a new form, already shown, so rows do not affect each other. No
 * tick runs, so the flags are the handler's work alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "form_fixture.h"

namespace quelm {
namespace {

using platform::kAlt;
using platform::kCtrl;
using platform::kShift;

struct Press {
  std::uint16_t key;
  platform::ShiftState shift;
};

// The last five fields are the flags expected after all the presses, as 0 or 1. An untouched scene
// gives 0, 0, 1, 1, 1.
struct KeyCase {
  const char* what;
  std::vector<Press> presses;
  int switches;  // display mode switches expected
  std::uint8_t quit, fps, shadow, shader, mirror;
};

TEST(FormKeyDown, KeyTable) {
  using namespace platform;
  const std::vector<KeyCase> cases = {
      {"F1 shows the frame rate", {{kVkF1, 0}}, 0, 0, 1, 1, 1, 1},
      {"F1 twice restores", {{kVkF1, 0}, {kVkF1, 0}}, 0, 0, 0, 1, 1, 1},
      {"F2 to F4 toggle, any modifier", {{kVkF2, kShift}, {kVkF3, kCtrl}, {kVkF4, 0}}, 0, 0, 0, 0, 0, 0},
      {"F2 to F4 twice restore",
       {{kVkF2, 0}, {kVkF3, 0}, {kVkF4, 0}, {kVkF2, 0}, {kVkF3, 0}, {kVkF4, 0}},
       0,
       0,
       0,
       1,
       1,
       1},
      {"Esc twice is Esc once", {{kVkEscape, 0}, {kVkEscape, 0}}, 0, 1, 0, 1, 1, 1},
      {"Enter alone does nothing", {{kVkReturn, 0}, {kVkReturn, kShift | kCtrl}}, 0, 0, 0, 1, 1, 1},
      {"Alt+Enter switches", {{kVkReturn, kAlt}}, 1, 0, 0, 1, 1, 1},
      {"Space switches whatever is held",
       {{kVkSpace, 0}, {kVkSpace, kAlt}, {kVkSpace, kShift}, {kVkSpace, kCtrl}},
       4,
       0,
       0,
       1,
       1,
       1},
      {"held Space: each repeat switches", {{kVkSpace, 0}, {kVkSpace, 0}, {kVkSpace, 0}}, 3, 0, 0, 1, 1, 1},
      {"other keys do nothing", {{65, 0}, {kVkF1 + 4, kAlt}}, 0, 0, 0, 1, 1, 1},
  };
  for (const KeyCase& c : cases) {
    testing::HeadlessForm f;
    f.form.Show();
    // Taken after Show, so that bringing the display up the first time does not count as a switch.
    const int before = f.display.InitializeCount();
    for (const Press& p : c.presses) f.Key(p.key, p.shift);
    EXPECT_EQ(f.display.InitializeCount() - before, c.switches) << c.what;
    // The form starts in full screen and each switch flips it, so an even count ends there again:
    // 4 presses of Space give full screen, 3 a window.
    EXPECT_EQ(f.form.Settings().full_screen, c.switches % 2 == 0) << c.what;
    EXPECT_EQ(f.scene().QuitRequested, c.quit) << c.what;
    EXPECT_EQ(f.scene().ShowFps, c.fps) << c.what;
    EXPECT_EQ(f.scene().ShadowWriter, c.shadow) << c.what;
    EXPECT_EQ(f.scene().LogoShader, c.shader) << c.what;
    EXPECT_EQ(f.scene().MirrorEffect, c.mirror) << c.what;
  }
}

// Show is left out here, so the flags must not depend on a display that is up.
TEST(FormKeyDown, KeysWhileTheDisplayIsDownStillSetFlags) {
  testing::HeadlessForm f;  // not shown yet
  f.Key(platform::kVkF1);
  f.Key(platform::kVkEscape);
  EXPECT_TRUE(f.scene().ShowFps);
  EXPECT_TRUE(f.scene().QuitRequested);
}

}  // namespace
}  // namespace quelm

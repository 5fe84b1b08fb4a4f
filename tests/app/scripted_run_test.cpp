#include <gtest/gtest.h>

#include "app/intro_loop.h"
#include "app/scripted_run.h"
#include "form_fixture.h"

namespace quelm {
namespace {

// Ticks that cannot draw are not counted: the key of tick 1 reaches the form
// just before the first frame that is drawn, and --ticks counts drawn frames.
TEST(ScriptedRun, KeysAndTickLimitCountDrawingTicksOnly) {
  testing::HeadlessForm f;
  Options options;
  options.ticks = 4;
  options.keys = {{3, {platform::kVkEscape, 0, false}}, {1, {platform::kVkF1, 0, false}}};
  IntroLoop loop(f.form, f.display);
  ScriptedRun script(f.form, loop, options);
  f.form.AddTickObserver(&script);

  struct Seen final : TickObserver {
    std::vector<std::uint8_t> fps_before, quit_before;
    SceneState* scene = nullptr;
    void BeforeDrawingTick(std::int64_t) override {}
    void FrameReady(std::int64_t, const platform::Surface&) override {
      fps_before.push_back(scene->ShowFps);
      quit_before.push_back(scene->QuitRequested);
    }
  } seen;
  seen.scene = &f.scene();
  f.form.AddTickObserver(&seen);

  f.display.FailCanDraw(3);
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_EQ(f.form.DrawingTicks(), 4);
  EXPECT_EQ(f.scene().CurtainTick, 4);
  EXPECT_EQ(seen.fps_before, (std::vector<std::uint8_t>{1, 1, 1, 1}));
  EXPECT_EQ(seen.quit_before, (std::vector<std::uint8_t>{0, 0, 1, 1}));
  EXPECT_FALSE(f.display.Initialized());  // the form was closed and the display finalised
}

TEST(ScriptedRun, TheWindowsCloseCommandEndsAtOnce) {
  testing::HeadlessForm f;
  IntroLoop loop(f.form, f.display);
  f.display.PushEvent({platform::DisplayEvent::Kind::kClose, {}});
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_EQ(f.form.DrawingTicks(), 0);
}

}  // namespace
}  // namespace quelm

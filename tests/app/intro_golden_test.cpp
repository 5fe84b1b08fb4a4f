// The whole intro as it reaches the screen, at a few moments that together show
// every stage: the curtain, the opening bars over the main scene, the main scene
// with its text page and credit strip, the bars re-forming and falling.
#include <gtest/gtest.h>

#include <string>

#include "app/form_fixture.h"
#include "platform/keys.h"
#include "support/golden.h"

namespace quelm {
namespace {

TEST(IntroGolden, FramesAcrossTheWholeRun) {
  struct Moment {
    int tick;
    const char* name;
  };
  const Moment moments[] = {{200, "intro_0200_curtain"},
                            {375, "intro_0375_opening_bars"},
                            {600, "intro_0600_main_scene"},
                            {940, "intro_0940_closing_bars"},
                            {1010, "intro_1010_falling"}};
  testing::HeadlessForm run;
  run.form.Show();
  int done = 0;
  for (const Moment& m : moments) {
    if (m.tick > 900 && done < 900) {
      run.Ticks(899 - done);
      run.Key(platform::kVkEscape);
      done = 899;
    }
    run.Ticks(m.tick - done);
    done = m.tick;
    const platform::Surface& frame = run.display.Presented();
    EXPECT_TRUE(testing::MatchesGolden(m.name, frame.Row(0), frame.Width(), frame.Height(), frame.Pitch())) << m.tick;
  }
}

}  // namespace
}  // namespace quelm

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/frame_pacer.h"

namespace quelm::platform {
namespace {

TEST(FramePacer, OwnTimerHoldsSixtyTicksASecond) {
  VirtualClock clock;
  FramePacer pacer(clock, 60, false);
  for (int i = 0; i < 60; ++i) {
    clock.AdvanceMicros(2000);  // the tick's own work
    pacer.AfterPresent();
  }
  // The first present is at 2 ms; 59 periods later the 60th tick ends.
  EXPECT_NEAR(static_cast<double>(clock.NowMicros()), 2000 + 60 * 16666, 60);
}

TEST(FramePacer, AStallRestartsTheScheduleInsteadOfRushing) {
  VirtualClock clock;
  FramePacer pacer(clock, 60, false);
  pacer.AfterPresent();
  clock.AdvanceMicros(500'000);
  pacer.AfterPresent();
  const std::int64_t after_stall = clock.NowMicros();
  pacer.AfterPresent();
  EXPECT_EQ(clock.NowMicros() - after_stall, pacer.PeriodMicros());
}

// A 144 Hz display whose vsync returns every 6.9 ms would run the intro at
// 144 ticks a second; the pacer notices and waits on its own.
TEST(FramePacer, DistrustsAVsyncFasterThanTheTickRate) {
  VirtualClock clock;
  FramePacer pacer(clock, 60, true);
  std::vector<std::int64_t> ends;
  for (int i = 0; i < 100; ++i) {
    clock.AdvanceMicros(6944);
    pacer.AfterPresent();
    ends.push_back(clock.NowMicros());
  }
  EXPECT_FALSE(pacer.TrustsVsync());
  EXPECT_GE(ends[99] - ends[98], 16000);
}

TEST(FramePacer, KeepsTrustingAVsyncAtTheTickRate) {
  VirtualClock clock;
  FramePacer pacer(clock, 60, true);
  for (int i = 0; i < 100; ++i) {
    clock.AdvanceMicros(16667);
    pacer.AfterPresent();
  }
  EXPECT_TRUE(pacer.TrustsVsync());
  EXPECT_EQ(clock.NowMicros(), 100 * 16667);  // no wait of its own
}

}  // namespace
}  // namespace quelm::platform

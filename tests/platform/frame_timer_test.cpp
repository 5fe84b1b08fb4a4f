#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/frame_timer.h"

namespace quelm::platform {
namespace {

// Enables the timer at time 0, counts `ticks - 1` ticks at time 0 and the last one at `last_ms`.
int RateAfter(int ticks, int last_ms) {
  VirtualClock clock;
  FrameTimer timer(clock);
  timer.Enable();
  for (int i = 1; i < ticks; ++i) timer.CountTick();
  clock.AdvanceMillis(last_ms);
  timer.CountTick();
  return timer.FrameRate();
}

TEST(FrameTimer, RateOverWindowsOfAtLeastOneSecond) {
  struct Case {
    int ticks, last_ms, rate;
  } const cases[] = {
      {60, 999, 0},                    // the first window has not ended: still 0
      {60, 1000, 60}, {61, 1016, 60},  // 60.04
      {62, 1016, 61},                  // 61.02
      {3, 2000, 2},                    // 1.5: half to even
      {5, 2000, 2},                    // 2.5: half to even
      {7, 2000, 4},                    // 3.5
      {1, 3000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RateAfter(c.ticks, c.last_ms), c.rate) << c.ticks << " ticks, " << c.last_ms;
}

TEST(FrameTimer, EachWindowStartsWhereTheLastEnded) {
  VirtualClock clock;
  FrameTimer timer(clock);
  timer.Enable();
  for (int i = 0; i < 20; ++i) {
    timer.CountTick();
    clock.AdvanceMillis(50);
  }
  EXPECT_EQ(timer.FrameRate(), 0);
  timer.CountTick();  // at 1000 ms: 21 ticks
  EXPECT_EQ(timer.FrameRate(), 21);
  for (int i = 0; i < 10; ++i) {
    clock.AdvanceMillis(100);
    timer.CountTick();
  }
  EXPECT_EQ(timer.FrameRate(), 10);
}

}  // namespace
}  // namespace quelm::platform

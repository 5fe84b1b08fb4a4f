#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/tick_schedule.h"

namespace quelm::platform {
namespace {

// Ticks granted over `seconds` of callbacks that come every `interval` microseconds.
std::int64_t TicksOver(int interval, int seconds) {
  TickSchedule schedule(60);
  std::int64_t ticks = 0;
  for (std::int64_t t = 0; t < std::int64_t{seconds} * 1'000'000; t += interval) ticks += schedule.TicksDue(t);
  return ticks;
}

TEST(TickSchedule, SixtyTicksASecondAtAnyCallbackRate) {
  struct Case {
    int interval_micros;
    const char* what;
  };
  const std::vector<Case> cases = {
      {16'667, "60 Hz"}, {8'333, "120 Hz"}, {6'944, "144 Hz"}, {33'333, "30 Hz"}, {20'000, "50 Hz"}, {4'000, "250 Hz"},
  };
  for (const Case& c : cases) {
    const std::int64_t ticks = TicksOver(c.interval_micros, 10);
    EXPECT_GE(ticks, 599) << c.what;
    EXPECT_LE(ticks, 601) << c.what;
  }
}

TEST(TickSchedule, FastCallbacksNeverRunMoreThanOneTickPerPeriod) {
  TickSchedule schedule(60);
  EXPECT_EQ(schedule.TicksDue(0), 1);
  EXPECT_EQ(schedule.TicksDue(8'333), 0);
  EXPECT_EQ(schedule.TicksDue(16'666), 0);
  EXPECT_EQ(schedule.TicksDue(16'667), 1);
  EXPECT_EQ(schedule.TicksDue(20'000), 0);
}

TEST(TickSchedule, LateCallbackCatchesUpThenStallDropsTime) {
  TickSchedule schedule(60, 8);
  EXPECT_EQ(schedule.TicksDue(0), 1);
  EXPECT_EQ(schedule.TicksDue(50'000), 3);  // ticks 1, 2 and 3 were due by 50 ms
  EXPECT_EQ(schedule.Dropped(), 0);
  // Two seconds of nothing: the bound, and the rest is dropped.
  EXPECT_EQ(schedule.TicksDue(2'050'000), 8);
  EXPECT_EQ(schedule.Dropped(), 123 - 3 - 1 - 8 + 1);
  // From there on the rate holds again, counted from the stall's end.
  EXPECT_EQ(schedule.TicksDue(2'050'000 + 16'667), 1);
  EXPECT_EQ(schedule.TicksDue(2'050'000 + 16'667 + 5'000), 0);
}

TEST(TickSchedule, RestartStartsAfresh) {
  TickSchedule schedule(60);
  EXPECT_EQ(schedule.TicksDue(1'000'000), 1);
  schedule.Restart();
  EXPECT_EQ(schedule.TicksDue(9'000'000), 1);
  EXPECT_EQ(schedule.TicksDue(9'010'000), 0);
  EXPECT_EQ(schedule.Dropped(), 0);
}

}  // namespace
}  // namespace quelm::platform

/*
 * Drives PassThread through its life: parked at first, one callback per period after Resume,
 * parked again by Suspend, and joined by End. The first test moves time by hand through
 * ManualPassTimer; the others use SteadyPassTimer, with promises and atomics to catch the thread
 * at a known point.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "audio/pass_thread.h"

namespace quelm::audio {
namespace {

using std::chrono::milliseconds;

TEST(PassThread, StartsParkedThenRunsOnePassPerPeriod) {
  ManualPassTimer timer;
  std::atomic<int> passes{0};
  PassThread thread([&] { ++passes; }, timer, milliseconds(50));
  timer.Advance(milliseconds(500));
  EXPECT_EQ(passes, 0) << "no pass before Resume";
  thread.Resume();
  // The thread sleeps after a pass, so reaching the nth sleep proves that n passes are over and
  // the count can be read without a race. The sleep count carries on across Suspend.
  ASSERT_TRUE(timer.WaitForSleeps(1));
  EXPECT_EQ(passes, 1);
  timer.Advance(milliseconds(49));
  timer.Advance(milliseconds(1));
  ASSERT_TRUE(timer.WaitForSleeps(2));
  EXPECT_EQ(passes, 2);
  thread.Suspend();
  timer.Advance(milliseconds(500));
  EXPECT_EQ(passes, 2) << "parked";
  thread.Resume();
  ASSERT_TRUE(timer.WaitForSleeps(3));
  EXPECT_EQ(passes, 3) << "the first pass after Resume runs at once";
  EXPECT_TRUE(thread.End(milliseconds(25), milliseconds(5000)));
}

// Suspend lets a running pass finish: the thread is never parked inside it.
TEST(PassThread, SuspendWaitsForTheRunningPass) {
  SteadyPassTimer timer;
  std::promise<void> entered, release;
  auto release_future = release.get_future().share();
  std::atomic<bool> in_pass{false};
  std::atomic<int> passes{0};
  PassThread thread(
      [&] {
        in_pass = true;
        // Only the first pass blocks; a promise can be set just once, so a second set_value would
        // throw.
        if (passes++ == 0) {
          entered.set_value();
          release_future.wait();
        }
        in_pass = false;
      },
      timer, milliseconds(50));
  thread.Resume();
  entered.get_future().wait();
  // Suspend blocks until the pass ends, and this thread must stay free to release that pass.
  auto suspended = std::async(std::launch::async, [&] { thread.Suspend(); });
  // A timeout here is the wanted result: Suspend is still waiting while the pass is held.
  EXPECT_EQ(suspended.wait_for(milliseconds(30)), std::future_status::timeout);
  release.set_value();
  suspended.wait();
  EXPECT_FALSE(in_pass);
  EXPECT_EQ(passes, 1) << "no new pass once asked to stop";
}

TEST(PassThread, EndIsPromptWhetherParkedOrSleeping) {
  SteadyPassTimer timer;
  PassThread parked([] {}, timer, milliseconds(50));
  EXPECT_TRUE(parked.End(milliseconds(25), milliseconds(5000)));

  std::atomic<int> passes{0};
  PassThread sleeping([&] { ++passes; }, timer, std::chrono::hours(1));
  sleeping.Resume();
  while (passes == 0) std::this_thread::yield();
  EXPECT_TRUE(sleeping.End(milliseconds(25), milliseconds(5000))) << "the hour-long sleep is interrupted";
  EXPECT_EQ(passes, 1);
}

TEST(PassThread, EndPastItsBoundsStillJoinsAfterThePass) {
  SteadyPassTimer timer;
  std::promise<void> entered;
  std::atomic<bool> finished{false};
  PassThread thread(
      [&] {
        entered.set_value();
        std::this_thread::sleep_for(milliseconds(40));
        finished = true;
      },
      timer, milliseconds(50));
  thread.Resume();
  entered.get_future().wait();
  // The pass sleeps for 40 ms, well past both 1 ms bounds, so End reports false but must still
  // wait for it.
  EXPECT_FALSE(thread.End(milliseconds(1), milliseconds(1)));
  EXPECT_TRUE(finished) << "End returned only after the pass";
}

}  // namespace
}  // namespace quelm::audio

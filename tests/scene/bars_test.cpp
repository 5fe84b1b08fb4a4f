#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "assets/credit_raw.h"
#include "scene/scene_stages.h"

namespace quelm {
namespace {

struct Call {
  int tick;
  std::string what;
  bool operator==(const Call&) const = default;
};

// The requests of one tick, in the order the form acts on them.
void Record(int tick, const SceneRequests& r, std::vector<Call>& calls) {
  if (r.play_music) calls.push_back({tick, "play"});
  if (r.stop_music) calls.push_back({tick, "stop"});
  if (r.destroy_music) calls.push_back({tick, "destroy"});
  if (r.close_form) calls.push_back({tick, "close"});
}

std::uint8_t Blue(const SceneState& s, int y, int x) { return s.Row(y)[4 * x]; }

bool AllBlack(const SceneState& s) {
  return std::all_of(s.Frame.begin(), s.Frame.end(), [](std::uint8_t b) { return b == 0; });
}

// Where the first strip pixel of a value sits (row, column), or -1s.
std::pair<int, int> FirstCreditPixel(std::uint8_t value) {
  const auto strip = assets::credit_raw();
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 90; ++k)
      if (strip[640 * i + k] == value) return {i, k};
  return {-1, -1};
}

// Ticks through a whole run, pressing Esc before tick `esc_tick` (1-based,
// counting every tick), until the form is closed.
struct Timeline {
  int closing_start = 0;  // tick of closing tick 1
  int fall_start = 0;     // tick of falling tick 1
  std::vector<Call> calls;
};

Timeline RunUntilClosed(int esc_tick, SceneState& s,
                        const std::function<void(int tick, const SceneState&)>& probe = {}) {
  PrepareScene(s);
  Timeline out;
  for (int tick = 1; tick < 2000; ++tick) {
    if (tick == esc_tick) s.QuitRequested = true;
    const bool was_standing = s.FallStep[0] == 1;
    Record(tick, RunSceneStages(s), out.calls);
    if (!out.closing_start && s.RevealDone && s.ColumnLevel[0] == -30) out.closing_start = tick;
    if (!out.fall_start && was_standing && s.FallStep[0] != 1) out.fall_start = tick;
    if (probe) probe(tick, s);
    if (!out.calls.empty() && out.calls.back().what == "close") break;
  }
  return out;
}

struct ClosingCase {
  const char* name;
  int esc_tick;
  int closing_start;  // counted over all ticks
};

// The curtain's last tick (360) is also the main scene's first.
constexpr int MainTick(int t) { return 359 + t; }

class ClosingTimings : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(ClosingTimings, FallAndEndFollowTheClosingStart) {
  const ClosingCase& c = GetParam();
  auto s = MakeSceneState();
  bool bar31_always_there = true;
  const Timeline t = RunUntilClosed(c.esc_tick, *s, [&](int tick, const SceneState& st) {
    // Bar 31 (right-most column 1023) never leaves the band for a whole frame when
    // the closing follows the opening bars directly.
    if (c.closing_start == MainTick(63) && tick >= MainTick(1) && tick <= MainTick(63) && Blue(st, 300, 1023) == 0)
      bar31_always_there = false;
  });
  EXPECT_EQ(t.closing_start, c.closing_start);
  EXPECT_EQ(t.fall_start, c.closing_start + 62);  // closing tick 63
  const int end = c.closing_start + 140;          // closing tick 141
  const std::vector<Call> expected = {{360, "play"}, {end, "stop"}, {end, "destroy"}, {end, "close"}};
  EXPECT_EQ(t.calls, expected);
  EXPECT_TRUE(AllBlack(*s)) << "the last frame is black";
  EXPECT_TRUE(bar31_always_there);
}

INSTANTIATE_TEST_SUITE_P(Bars, ClosingTimings,
                         ::testing::Values(ClosingCase{"EscBeforeTheCurtain", 1, MainTick(63)},
                                           ClosingCase{"EscDuringTheOpeningBars", MainTick(40), MainTick(63)},
                                           ClosingCase{"EscInTheMainScene", MainTick(100), MainTick(100)}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Bars, FirstFallingFrameShowsThePairsStartingToDrop) {
  auto s = MakeSceneState();
  ResetSceneVariables(*s);
  FillFallTable(s->FallTable);
  s->RevealDone = true;
  s->QuitRequested = true;
  s->ColumnLevel.fill(31);  // one tick before the bars stand full
  s->Frame.fill(0x55);
  EXPECT_EQ(Closing_Sequence(*s), SceneRequests{});

  FrameBuffer expected{};
  for (int j = 0; j < kColumnCount; ++j) {
    const int top = j < 2 ? 234 : 233;
    const std::uint8_t grey = j < 2 ? 250 : 255;
    for (int y = top; y < top + 300; ++y)
      for (int x = 32 * j; x < 32 * j + 32; ++x)
        for (int c = 0; c < 3; ++c) expected[y * kFrameStride + 4 * x + c] = grey;
  }
  EXPECT_TRUE(s->Frame == expected);
}

TEST(Bars, OpeningBarsNarrowFromTheLeft) {
  auto s = MakeSceneState();
  ResetSceneVariables(*s);
  for (int t = 1; t <= 20; ++t) {
    s->Frame.fill(0);  // the backdrop's part in a real tick
    Opening_Bars(*s);
  }
  // Tick 20: bar 0 has level 12 (columns 20..31, grey 95), bar 20 level 32, bar 31 full.
  EXPECT_EQ(Blue(*s, 234, 19), 0);
  EXPECT_EQ(Blue(*s, 234, 20), 95);
  EXPECT_EQ(Blue(*s, 533, 31), 95);
  EXPECT_EQ(Blue(*s, 534, 31), 0);
  EXPECT_EQ(Blue(*s, 233, 31), 0);
  EXPECT_EQ(Blue(*s, 300, 32 * 19), 0);  // bar 19 has just lost its first column
  EXPECT_EQ(Blue(*s, 300, 32 * 20), 255);
  EXPECT_EQ(Blue(*s, 300, 1023), 255);
  EXPECT_FALSE(s->RevealDone);
  for (int t = 21; t <= 63; ++t) Opening_Bars(*s);
  EXPECT_TRUE(s->RevealDone);
  EXPECT_EQ(s->ColumnLevel[31], 0);
  EXPECT_EQ(s->ColumnLevel[0], -31);
}

TEST(CreditStrip, AssetIsNinetyColumnsOfZeroOneTwo) {
  const auto strip = assets::credit_raw();
  ASSERT_EQ(strip.size(), 3200u);
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 640; ++k) {
      const int v = strip[640 * i + k];
      EXPECT_TRUE(k < 90 ? v <= 2 : v == 0) << i << "," << k;
    }
  EXPECT_NE(FirstCreditPixel(2).first, -1);
  EXPECT_NE(FirstCreditPixel(1).first, -1);
}

// m = 32 - ColumnLevel[0], capped to 0..32; a value-2 pixel shows blue 2m, green and red m.
TEST(CreditStrip, LevelFollowsTheFirstBar) {
  const auto [full_row, full_col] = FirstCreditPixel(2);
  const auto [half_row, half_col] = FirstCreditPixel(1);
  struct Case {
    int level;
    int m;
  };
  for (const Case c : {Case{33, 0}, Case{32, 0}, Case{31, 1}, Case{16, 16}, Case{0, 32}, Case{-31, 32}}) {
    auto s = MakeSceneState();
    s->ColumnLevel[0] = c.level;
    Credit_Strip(*s);
    const std::uint8_t* full = s->Row(227 + full_row) + 4 * (930 + full_col);
    const std::uint8_t* half = s->Row(227 + half_row) + 4 * (930 + half_col);
    EXPECT_EQ(full[0], 2 * c.m) << c.level;
    EXPECT_EQ(full[1], c.m) << c.level;
    EXPECT_EQ(full[2], c.m) << c.level;
    EXPECT_EQ(full[3], 0) << c.level;
    EXPECT_EQ(half[0], c.m) << c.level;
    EXPECT_EQ(half[1], c.m / 2) << c.level;
  }
}

// Over a run: nothing during the curtain, up by one per main-scene tick, held,
// and back down over the closing's last 32 re-forming ticks.
TEST(CreditStrip, LevelOverTheRun) {
  const auto [row, col] = FirstCreditPixel(2);
  std::vector<std::pair<int, int>> seen;  // (tick, blue)
  auto s = MakeSceneState();
  const Timeline t = RunUntilClosed(MainTick(100), *s, [&](int tick, const SceneState& st) {
    seen.emplace_back(tick, Blue(st, 227 + row, 930 + col));
  });
  auto blue_at = [&](int tick) { return seen.at(static_cast<std::size_t>(tick - 1)).second; };
  auto closing = [&](int c) { return t.closing_start + c - 1; };
  EXPECT_EQ(blue_at(1), 0);
  EXPECT_EQ(blue_at(MainTick(0)), 0);
  EXPECT_EQ(blue_at(MainTick(1)), 2);
  EXPECT_EQ(blue_at(MainTick(16)), 32);
  EXPECT_EQ(blue_at(MainTick(32)), 64);
  EXPECT_EQ(blue_at(MainTick(99)), 64);
  EXPECT_EQ(blue_at(closing(31)), 64);  // bar 0 not back yet
  EXPECT_EQ(blue_at(closing(40)), 2 * 23);
  EXPECT_EQ(blue_at(closing(62)), 2);
  EXPECT_EQ(blue_at(closing(63)), 0);
}

}  // namespace
}  // namespace quelm

/*
 * Compares the curtain table, the fall table and the start values of a reset scene with literal
 * numbers, so that a change in rounding or in a start value shows up at once. The table tests fill
 * zeroed local arrays and need no scene record.
 */
#include <gtest/gtest.h>

#include "scene/scene_state.h"

namespace quelm {
namespace {

TEST(SceneTables, CurtainTableMatchesThePrintedArcs) {
  std::array<std::int32_t, kCurtainTicks + 1> table{};
  FillCurtainTable(table);
  for (int t = 0; t <= 30; ++t) EXPECT_EQ(table[t], -300) << t;
  const std::int32_t arc1[] = {-300, -299, -297, -293, -288, -282, -274, -265, -254, -242, -228,
                               -214, -198, -181, -163, -144, -123, -102, -80,  -57,  -33,  -8,
                               17,   43,   69,   96,   123,  150,  178,  206,  234};
  // Each arc lists 31 values with both ends included, so table[30] is checked twice: as the end of
  // the rest at -300 and as the start of the drop.
  for (int i = 0; i <= 30; ++i) EXPECT_EQ(table[30 + i], arc1[i]) << 30 + i;
  const std::int32_t arc4[] = {234, 231, 228, 225, 222, 219, 216, 213, 210, 208, 205, 202, 200, 197, 195, 193,
                               191, 189, 187, 185, 184, 182, 181, 180, 179, 178, 177, 177, 176, 176, 176};
  for (int i = 0; i <= 30; ++i) EXPECT_EQ(table[120 + i], arc4[i]) << 120 + i;
  const std::int32_t arc11[] = {227, 227, 227, 227, 227, 227, 227, 227, 228, 228, 228, 228, 228, 229, 229, 229,
                                229, 230, 230, 230, 230, 231, 231, 231, 232, 232, 233, 233, 233, 234, 234};
  for (int i = 0; i <= 30; ++i) EXPECT_EQ(table[330 + i], arc11[i]) << 330 + i;
  // Peaks of the five bounces.
  EXPECT_EQ(table[90], 117);
  // The peaks lie 117, 58, 29, 14 and 7 short of 234, each half the one before, rounded down.
  EXPECT_EQ(table[150], 176);
  EXPECT_EQ(table[210], 205);
  EXPECT_EQ(table[270], 220);
  EXPECT_EQ(table[330], 227);
  EXPECT_EQ(table[359], 234);
}

// The entries whose sine product is exactly half-way: they need the extended
// precision sine (exactly 1/2) and rounding of halves to even.
TEST(SceneTables, CurtainHalfwayEntriesRoundToEven) {
  std::array<std::int32_t, kCurtainTicks + 1> table{};
  FillCurtainTable(table);
  // Ten ticks from either end of a 60-tick bounce the sine is 1/2. Height 117 gives 58.5, rounded
  // to 58, and 234 - 58 = 176; heights 29 and 7 give 14.5 and 3.5, rounded to 14 and 4, hence 220
  // and 230. Heights 58 and 14 halve to whole numbers, so those bounces have no entry here.
  EXPECT_EQ(table[70], 176);
  EXPECT_EQ(table[110], 176);
  EXPECT_EQ(table[190], 220);
  EXPECT_EQ(table[230], 220);
  EXPECT_EQ(table[310], 230);
  EXPECT_EQ(table[350], 230);
}

TEST(SceneTables, FallTableMatchesThePrintedValues) {
  std::array<std::int32_t, 40> table{};
  FillFallTable(table);
  const std::array<std::int32_t, 40> expected = {233, 234, 236, 238, 241, 246, 251, 256, 263, 270, 279, 287, 297, 308,
                                                 319, 331, 343, 356, 370, 385, 400, 416, 432, 449, 466, 484, 502, 521,
                                                 540, 560, 579, 599, 620, 641, 662, 683, 704, 725, 747, 768};
  EXPECT_EQ(table, expected);
}

TEST(SceneTables, StartValues) {
  auto s = MakeSceneState();
  ResetSceneVariables(*s);
  EXPECT_TRUE(s->ShadowWriter);
  EXPECT_TRUE(s->LogoShader);
  EXPECT_TRUE(s->MirrorEffect);
  EXPECT_FALSE(s->ShowFps);
  EXPECT_EQ(s->LetterX[0], 134);
  for (int j = 0; j < kColumnCount; ++j) {
    EXPECT_EQ(s->ColumnLevel[j], j + 32);
    // Columns start one step apart: column 0 at 1, column 5 at -4.
    EXPECT_EQ(s->FallStep[j], 1 - j);
  }
}

}  // namespace
}  // namespace quelm

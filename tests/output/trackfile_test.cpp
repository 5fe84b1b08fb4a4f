#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "assets/trackfile_mod.h"
#include "engine/minimod.h"
#include "engine/song_timeline.h"

namespace quelm {
namespace {

TEST(EmbeddedModule, LoadsWithItsFigures) {
  TMiniMOD m;
  const auto image = assets::trackfile_mod();
  ASSERT_EQ(image.size(), 10960u);
  ASSERT_TRUE(m.LoadModule(image));
  EXPECT_EQ(m.ChannelCount, 4);
  EXPECT_EQ(m.SampleCount, 31);
  EXPECT_EQ(m.PatternCount, 8);
  EXPECT_EQ(m.SongLength, 9);
  EXPECT_EQ(m.RestartPosition, 0);
  EXPECT_EQ(m.Title.Length, 0);
  const std::uint32_t panning[] = {0, 255, 255, 0};
  for (int c = 1; c <= 4; ++c) EXPECT_EQ(m.Channels[static_cast<std::size_t>(c)].DefaultPanning, panning[c - 1]);
  // Pattern 7 is named only past the song length.
  for (int i = 0; i < 9; ++i) EXPECT_LT(m.Orders[static_cast<std::size_t>(i)], 7);
  EXPECT_EQ(m.Orders[9], 7);

  std::uint32_t total = 0;
  int with_data = 0;
  for (std::size_t i = 1; i <= 31; ++i) {
    total += m.Samples[i].Length;
    with_data += m.Samples[i].Length > 0;
    EXPECT_EQ(m.Samples[i].Finetune, 0u);
    for (int k = 0; k < 22; ++k) EXPECT_EQ(m.SampleHeaders[i][static_cast<std::size_t>(k)], 0) << "name of " << i;
  }
  EXPECT_EQ(with_data, 7);
  EXPECT_EQ(total, 1684u);

  // Only arpeggio, tone portamento, vibrato, vibrato + volume slide, volume
  // slide, set volume and set speed 3 or 6.
  const std::set<int> allowed = {0x0, 0x3, 0x4, 0x6, 0xA, 0xC, 0xF};
  std::set<int> speeds;
  for (int p = 0; p < 8; ++p)
    for (int row = 0; row < 64; ++row)
      for (int c = 0; c < 4; ++c) {
        const TModCell& cell = m.Patterns[static_cast<std::size_t>(p)][static_cast<std::size_t>(row * 32 + c)];
        EXPECT_TRUE(allowed.count(cell.Effect)) << "pattern " << p << " row " << row;
        if (cell.Effect == 0xF) speeds.insert(cell.Param);
      }
  EXPECT_EQ(speeds, (std::set<int>{3, 6}));
}

TEST(EmbeddedModule, OneByteMoreOrLessIsRefused) {
  const auto image = assets::trackfile_mod();
  std::vector<std::uint8_t> longer(image.begin(), image.end());
  longer.push_back(0);
  const std::vector<std::uint8_t> shorter(image.begin(), image.end() - 1);
  for (const auto& bytes : {longer, shorter}) {
    TMiniMOD m;
    ASSERT_TRUE(m.LoadModule(image));
    EXPECT_FALSE(m.LoadModule(bytes));
    EXPECT_FALSE(m.Loaded);
    EXPECT_TRUE(m.Patterns[0].empty());
    EXPECT_TRUE(m.SampleData[1].empty());
  }
}

// Seven patterns at speed 6 and two at speed 3, 882 frames a tick; the first
// row comes on the sixth tick. Then it starts again from the top.
TEST(EmbeddedModule, PlaysOnceThroughInAMinute) {
  const TModTimeline t = SongTimeline(assets::trackfile_mod(), 44100, 44100u * 600);
  ASSERT_TRUE(t.Complete);
  EXPECT_EQ(t.Rows.size(), 9u * 64);
  EXPECT_EQ(t.Rows.front().Frame, 5u * 882);
  EXPECT_EQ(t.EndFrame, 5u * 882 + (7u * 64 * 6 + 2u * 64 * 3) * 882);  // 61.5 s
  const TModRowTime last = RowAt(t, t.EndFrame - 1);
  EXPECT_EQ(last.Order, 8);
  EXPECT_EQ(last.Row, 63);
}

}  // namespace
}  // namespace quelm

// The replay engine's timeline and the quirks its rules give: row timing,
// tick lengths, triggers, song order, and the unsafe cases it must survive.
#include <gtest/gtest.h>

#include "fixture_modules.h"
#include "player_test_util.h"

namespace quelm::testing {
namespace {

ModWriter OneSampleSong(int patterns = 1) {
  ModWriter w(4, patterns);
  w.Sample(1) = SquareSample(2000, 40, 80, 40);
  w.Sample(2) = SquareSample(2000, 20, 80, 0);   // default volume byte 0
  w.Sample(3).length = 0;                        // empty
  w.Sample(4) = SquareSample(2000, 20, 80, 99);  // default volume byte above 64
  return w;
}

TEST(Replay, FirstRowOnTheSixthTickThenEverySixth) {
  ModWriter w = OneSampleSong();
  for (int row = 0; row < 4; ++row) w.Put(0, row, 1, Note(25 + row), 1);
  auto m = LoadSong(w);
  int rowsSeen = 0;
  std::vector<int> rowTicks;
  for (int call = 1; call <= 24; ++call) {
    m->ProcessTick();
    if (m->Row != rowsSeen) {
      rowsSeen = m->Row;
      rowTicks.push_back(call);
    }
  }
  EXPECT_EQ(rowTicks, (std::vector<int>{6, 12, 18, 24}));
  EXPECT_EQ(m->Channels[1].Period, Note(28));
}

TEST(Replay, TickLengths) {
  auto m = std::make_unique<TMiniMOD>();
  for (const auto& [tempo, frames] : {std::pair{125, 882u}, std::pair{32, 3445u}, std::pair{255, 432u}}) {
    m->Tempo = static_cast<std::uint8_t>(tempo);
    m->UpdateTickLength();
    EXPECT_EQ(m->SamplesPerTick, frames) << tempo;
    EXPECT_EQ(m->TickSamplesLeft, frames);
  }
}

TEST(Replay, RatesOutsideTheTickRangeAreRefused) {
  auto m = std::make_unique<TMiniMOD>();
  EXPECT_FALSE(m->SetFormat(101, true, true));
  EXPECT_FALSE(m->SetFormat(6'710'887, true, true));
  EXPECT_EQ(m->SampleRate, 44'100u);
  ASSERT_TRUE(m->SetFormat(102, false, false));
  EXPECT_EQ(m->BufferBytes, 8192u);
  m->Tempo = 255;
  m->UpdateTickLength();
  EXPECT_EQ(m->SamplesPerTick, 1u);
  ASSERT_TRUE(m->SetFormat(6'710'886, true, true));
  EXPECT_EQ(m->BufferBytes, 32768u);
  m->Tempo = 32;
  m->UpdateTickLength();
  EXPECT_EQ(m->SamplesPerTick, 524'287u);
}

TEST(Replay, TriggerRules) {
  ModWriter w = OneSampleSong();
  w.Put(0, 0, 1, Note(25), 1);    // note with sample
  w.Put(0, 1, 1, 0, 0, 0xC, 10);  // volume down
  w.Put(0, 2, 1, 0, 1);           // sample alone: restart, default volume, old period
  w.Put(0, 0, 2, Note(25), 2);    // default volume byte 0 plays at 64
  w.Put(0, 0, 3, Note(25), 4);    // byte 99 is limited to 64
  w.Put(0, 0, 4, Note(25), 1);
  w.Put(0, 1, 4, Note(30), 3);  // empty sample: silences, then the note retriggers the held one
  auto m = LoadSong(w);
  RunToFirstRow(*m);
  const TModChannel& a = m->Channels[1];
  EXPECT_TRUE(a.Active);
  EXPECT_EQ(a.Volume, 40u);
  EXPECT_EQ(m->Channels[2].Volume, 64u);
  EXPECT_EQ(m->Channels[3].Volume, 64u);
  RunTicks(*m, 6);
  EXPECT_EQ(a.Volume, 10u);
  const TModChannel& d = m->Channels[4];
  EXPECT_TRUE(d.Active);
  EXPECT_EQ(d.Period, Note(30));
  EXPECT_EQ(d.Sample.Number, 1u);
  m->Channels[1].Sample.Position = 12345;
  RunTicks(*m, 6);
  EXPECT_EQ(a.Volume, 40u);
  EXPECT_EQ(a.Sample.Position, 0u);
  EXPECT_EQ(a.Period, Note(25));
}

TEST(Replay, SongEndGoesOnFromTheRestartPosition) {
  ModWriter w = OneSampleSong(3);
  w.songLength = 3;
  w.restart = 1;
  for (int p = 0; p < 3; ++p) w.Put(p, 0, 1, Note(20 + p), 1);
  auto m = LoadSong(w);
  RunTicks(*m, 5 + 6 * 64 * 3 + 1);  // the first row after the last pattern
  EXPECT_EQ(m->OrderPosition, 1);
  EXPECT_EQ(m->Row, 1);
  EXPECT_EQ(m->Channels[1].Period, Note(21));

  // Restart equal to the song length: every later row is row 0 of that position.
  w.restart = 3;
  w.orders[3] = 2;
  m = LoadSong(w);
  RunTicks(*m, 5 + 6 * 64 * 3 + 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m->OrderPosition, 3);
    EXPECT_EQ(m->Row, 1);
    RunTicks(*m, 6);
  }
}

TEST(Replay, OrderNamingAnUnstoredPatternPlaysEmptyRows) {
  ModWriter w = OneSampleSong(2);
  w.orders = {0, 70, 1};  // 71 named, 2 stored: pattern 70 is missing
  w.songLength = 3;
  w.Put(0, 63, 1, Note(25), 1, 0x4, 0x48);
  w.Put(1, 0, 1, Note(37), 1);
  auto m = LoadSong(w);
  ASSERT_EQ(m->PatternCount, 2);
  RunTicks(*m, 6 + 6 * 64);
  EXPECT_EQ(m->OrderPosition, 1);
  EXPECT_EQ(m->Channels[1].Effect, 0u);  // an empty cell was read
  RunTicks(*m, 6 * 64);
  EXPECT_EQ(m->OrderPosition, 2);
  EXPECT_EQ(m->Channels[1].Period, Note(37));
}

TEST(Replay, LongPatternDelayStillReachesTheNextRow) {
  ModWriter w = OneSampleSong();
  w.Put(0, 0, 1, Note(25), 1, 0xF, 31);
  w.Put(0, 0, 2, 0, 0, 0xE, 0xEF);  // 31 x 16 = 496 ticks
  w.Put(0, 1, 1, Note(37), 1);
  auto m = LoadSong(w);
  RunToFirstRow(*m);
  RunTicks(*m, 495);
  EXPECT_EQ(m->Row, 1);
  m->ProcessTick();
  EXPECT_EQ(m->Row, 2);
  EXPECT_EQ(m->Channels[1].Period, Note(37));
}

TEST(Replay, SpeedZeroReadsARowEveryTick) {
  ModWriter w = OneSampleSong();
  w.Put(0, 0, 1, 0, 0, 0xF, 0);
  auto m = LoadSong(w);
  RunToFirstRow(*m);
  EXPECT_EQ(m->Row, 1);
  RunTicks(*m, 3);
  EXPECT_EQ(m->Row, 4);
}

TEST(Replay, JumpsAndBreaks) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int, std::uint8_t, std::uint8_t>> cells;  // channel, effect, param on row 0 of order 0
    int order, row;                                                  // reached after row 0
  } const cases[] = {
      {"B02", {{1, 0xB, 2}}, 2, 0},
      {"D12", {{1, 0xD, 0x12}}, 1, 12},
      {"D70 moves on past the next position", {{1, 0xD, 0x70}}, 2, 0},
      {"B then D", {{1, 0xB, 3}, {2, 0xD, 0x05}}, 3, 5},
      {"D then B", {{1, 0xD, 0x05}, {2, 0xB, 3}}, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModWriter w = OneSampleSong(4);
    for (const auto& [channel, effect, param] : c.cells) w.Put(0, 0, channel, 0, 0, effect, param);
    auto m = LoadSong(w);
    RunToFirstRow(*m);
    m->ProcessTick();
    while (m->Tick != 0) m->ProcessTick();
    // The row after the jump has been read: one past the target row.
    EXPECT_EQ(m->OrderPosition, c.order);
    EXPECT_EQ(m->Row, c.row + 1);
  }
}

TEST(Replay, PatternLoopRepeatsYTimes) {
  ModWriter w = OneSampleSong(2);
  w.Put(0, 2, 1, 0, 0, 0xE, 0x60);
  w.Put(0, 4, 1, 0, 0, 0xE, 0x63);  // rows 2..4 play 4 times
  w.Put(0, 5, 1, 0, 0, 0xB, 0x01);
  w.Put(1, 3, 1, 0, 0, 0xE, 0x61);  // LoopRow 2 survives the change of pattern
  auto m = LoadSong(w);
  RunTicks(*m, 5);
  std::vector<int> rows;
  for (int i = 0; i < 22; ++i) {
    rows.push_back(m->Row >= 64 ? 0 : m->Row);  // the row that the next tick reads
    RunTicks(*m, 6);
  }
  const std::vector<int> expected = {0, 1, 2, 3, 4, 2, 3, 4, 2, 3, 4, 2, 3, 4, 5, 0, 1, 2, 3, 2, 3, 4};
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace quelm::testing

// One case per effect family, in the manner of libxmp's effect tests: a few
// cells on channel 1 and the value that a field takes on each tick, starting
// with the tick that reads row 0. Speed 6; sample 1 has volume 40 and
// finetune 0; C-2 is period 428.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fixture_modules.h"
#include "player_test_util.h"

namespace quelm::testing {
namespace {

using Getter = std::int64_t (*)(const TMiniMOD&, const TModChannel&);
// These lambdas capture nothing, so they convert to plain function pointers and can stand in the
// tables below.
const Getter kPeriod = [](const TMiniMOD&, const TModChannel& c) -> std::int64_t { return c.Period; };
const Getter kVolume = [](const TMiniMOD&, const TModChannel& c) -> std::int64_t { return c.Volume; };
const Getter kPanning = [](const TMiniMOD&, const TModChannel& c) -> std::int64_t { return c.Panning; };
// The flags are turned into -1 and 0, so that they fit the same lists of integers as the numeric
// fields.
const Getter kSurround = [](const TMiniMOD&, const TModChannel& c) -> std::int64_t { return c.Surround ? -1 : 0; };
const Getter kActive = [](const TMiniMOD&, const TModChannel& c) -> std::int64_t { return c.Active ? -1 : 0; };
// The position is fixed-point with 16 fraction bits. Effect 9 counts in 256 frames, so 9 with 0x10
// is frame 4,096, written in the table as 0x10 << 24.
const Getter kPosition = [](const TMiniMOD&, const TModChannel& c) -> std::int64_t {
  return static_cast<std::int64_t>(c.Sample.Position);
};
const Getter kFilter = [](const TMiniMOD& m, const TModChannel&) -> std::int64_t { return m.FilterOn ? -1 : 0; };
// Row has already moved on when a row has been read: it shows 1 from the tick that reads row 0.
const Getter kRow = [](const TMiniMOD& m, const TModChannel&) -> std::int64_t { return m.Row; };
const Getter kTickLength = [](const TMiniMOD& m, const TModChannel&) -> std::int64_t { return m.SamplesPerTick; };

// A cell of pattern 0 on channel 1. Period 0 means no note and sample 0 no sample number. For
// effect 0xE the high half of param picks the command and the low half is its value, so 0xE, 0x93
// is E93.
struct Cell {
  int row;
  std::uint16_t period;
  std::uint8_t sample, effect, param;
};

struct EffectCase {
  const char* name;
  std::vector<Cell> cells;
  Getter field;
  // The length also sets how many ticks are run: six for one row at the usual speed, twelve or
  // eighteen when later rows matter.
  std::vector<std::int64_t> expected;
  bool pokePosition = false;  // set Sample.Position to 1 before each tick, to see restarts
};

constexpr std::uint16_t C2 = 428;

std::vector<std::int64_t> Repeat(std::int64_t v, int n) {
  return std::vector<std::int64_t>(static_cast<std::size_t>(n), v);
}

// Takes the first list by value and extends that copy. Calls can be nested to write one part for
// each row.
std::vector<std::int64_t> Join(std::vector<std::int64_t> a, const std::vector<std::int64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Effects, PerTickValues) {
  // How to read some rows: arpeggio 37 holds the base on ticks 0 and 1, then goes to +3 (360) and
  // +7 (285). Slide F4 takes 244 off at once, 428 - 244 = 184. A slide of 0x20 from 113 gives 81,
  // and the next step, 49, is held at 56. EE1 keeps row 0 for two rounds of six ticks, so Row
  // stays 1 for twelve. Tempo 0x80 is 128, and 44,100 × 2.5 / 128 is 861 frames a tick.
  const EffectCase cases[] = {
      {"0 arpeggio: base, +x, +y from tick 1", {{0, C2, 1, 0x0, 0x37}}, kPeriod, {428, 428, 360, 285, 428, 360}},
      {"0 arpeggio to note 60 silences", {{0, Note(48), 1, 0x0, 0xC0}}, kActive, {-1, -1, 0, 0, 0, 0}},
      {"1 slide up", {{0, C2, 1, 0x1, 0x04}}, kPeriod, {428, 424, 420, 416, 412, 408}},
      {"1 with F4 slides once on the row's tick", {{0, C2, 1, 0x1, 0xF4}}, kPeriod, Repeat(184, 6)},
      {"1 with E4 does nothing", {{0, C2, 1, 0x1, 0xE4}}, kPeriod, Repeat(428, 6)},
      {"1 stops at 56", {{0, Note(48), 1, 0x1, 0x20}}, kPeriod, {113, 81, 56, 56, 56, 56}},
      {"2 slide down", {{0, C2, 1, 0x2, 0x04}}, kPeriod, {428, 432, 436, 440, 444, 448}},
      {"3 tone portamento",
       {{0, C2, 1, 0, 0}, {1, 360, 1, 0x3, 0x08}},
       kPeriod,
       Join(Repeat(428, 6), {428, 420, 412, 404, 396, 388})},
      {"3 on a silent channel starts from 56", {{0, 360, 1, 0x3, 0x10}}, kPeriod, {56, 72, 88, 104, 120, 136}},
      {"3 with glissando moves in semitones",
       {{0, C2, 1, 0xE, 0x31}, {1, 360, 1, 0x3, 0x20}},
       kPeriod,
       Join(Repeat(428, 6), {428, 404, 381, 360, 360, 360})},
      {"3 with glissando, down in pitch too",
       {{0, C2, 1, 0xE, 0x31}, {1, 480, 1, 0x3, 0x20}},
       kPeriod,
       Join(Repeat(428, 6), {428, 453, 480, 480, 480, 480})},
      {"3 with glissando from beyond the lowest note",
       {{0, 1712, 1, 0xE, 0x31}, {1, 0, 0, 0xE, 0x58}, {2, 1016, 1, 0x3, 0x40}},
       kPeriod,
       Join(Join(Repeat(1712, 6), Repeat(1814, 6)), {1814, 1023, 1016, 1016, 1016, 1016})},
      {"4 vibrato: wave 0 is the falling ramp", {{0, C2, 1, 0x4, 0x48}}, kPeriod, {428, 428, 426, 424, 422, 420}},
      {"4 vibrato after E43: sine",
       {{0, C2, 1, 0xE, 0x43}, {1, 0, 0, 0x4, 0x48}},
       kPeriod,
       Join(Repeat(428, 6), {428, 428, 434, 439, 442, 443})},
      {"5 portamento and volume slide",
       {{0, C2, 1, 0, 0}, {1, 360, 1, 0x3, 0x08}, {2, 0, 0, 0x5, 0x02}},
       kVolume,
       Join(Repeat(40, 12), {40, 38, 36, 34, 32, 30})},
      {"6 vibrato and volume slide",
       {{0, C2, 1, 0x4, 0x48}, {1, 0, 0, 0x6, 0x10}},
       kPeriod,
       Join({428, 428, 426, 424, 422, 420}, {420, 418, 416, 414, 443, 441})},
      {"7 tremolo, from the row's tick", {{0, C2, 1, 0x7, 0x48}}, kVolume, {40, 40, 38, 36, 34, 32}},
      {"7 tremolo after E71: square",
       {{0, C2, 1, 0xE, 0x71}, {1, 0, 0, 0x7, 0x48}},
       kVolume,
       Join(Repeat(40, 6), Repeat(55, 6))},
      {"8 panning", {{0, C2, 1, 0x8, 0x40}}, kPanning, Repeat(128, 6)},
      {"8 A4 surround", {{0, C2, 1, 0x8, 0xA4}}, kSurround, Repeat(-1, 6)},
      {"8 81..A3 and A5..FF do nothing",
       {{0, C2, 1, 0x8, 0x40}, {1, 0, 0, 0x8, 0x81}, {2, 0, 0, 0x8, 0xA5}},
       kPanning,
       Repeat(128, 18)},
      {"9 sample offset", {{0, C2, 1, 0x9, 0x10}}, kPosition, Repeat(std::int64_t{0x10} << 24, 6)},
      {"9 without a note moves the voice",
       {{0, C2, 1, 0, 0}, {1, 0, 0, 0x9, 0x02}},
       kPosition,
       Join(Repeat(0, 6), Repeat(std::int64_t{2} << 24, 6))},
      {"A slide down", {{0, C2, 1, 0xA, 0x03}}, kVolume, {40, 37, 34, 31, 28, 25}},
      {"A slide up to 64", {{0, C2, 1, 0xA, 0x70}}, kVolume, {40, 47, 54, 61, 64, 64}},
      {"A both halves: down, then up", {{0, C2, 1, 0xA, 0x33}}, kVolume, Repeat(40, 6)},
      {"C set volume", {{0, C2, 1, 0xC, 0x20}}, kVolume, Repeat(32, 6)},
      {"C limited to 64", {{0, C2, 1, 0xC, 0x50}}, kVolume, Repeat(64, 6)},
      {"E0 filter", {{0, C2, 1, 0xE, 0x01}, {1, 0, 0, 0xE, 0x00}}, kFilter, Join(Repeat(-1, 6), Repeat(0, 6))},
      {"E1 fine slide up", {{0, C2, 1, 0xE, 0x14}}, kPeriod, Repeat(424, 6)},
      {"E2 fine slide down", {{0, C2, 1, 0xE, 0x24}}, kPeriod, Repeat(432, 6)},
      {"E5 finetune", {{0, C2, 1, 0xE, 0x58}}, kPeriod, Repeat(453, 6)},
      {"E8 panning", {{0, C2, 1, 0xE, 0x8C}}, kPanning, Repeat(192, 6)},
      {"E9 retrigger on ticks y-1, 2y-1", {{0, C2, 1, 0xE, 0x93}}, kPosition, {0, 1, 0, 1, 1, 0}, true},
      {"E9 with 1: every tick", {{0, C2, 1, 0xE, 0x91}}, kPosition, Repeat(0, 6), true},
      {"EA fine volume up", {{0, C2, 1, 0xE, 0xA5}}, kVolume, Repeat(45, 6)},
      {"EB fine volume down", {{0, C2, 1, 0xE, 0xB5}}, kVolume, Repeat(35, 6)},
      {"EC cut on tick y", {{0, C2, 1, 0xE, 0xC3}}, kVolume, {40, 40, 40, 0, 0, 0}},
      {"EC0 cuts at once", {{0, C2, 1, 0xE, 0xC0}}, kVolume, Repeat(0, 6)},
      {"ED delay", {{0, C2, 1, 0xE, 0xD3}}, kActive, {0, 0, 0, -1, -1, -1}},
      {"ED beyond the row never starts", {{0, C2, 1, 0xE, 0xD6}}, kActive, Repeat(0, 12)},
      {"EE pattern delay", {{0, C2, 1, 0xE, 0xE1}}, kRow, Join(Repeat(1, 12), Repeat(2, 6))},
      {"F speed", {{0, C2, 1, 0xF, 0x03}}, kRow, {1, 1, 1, 2, 2, 2, 3}},
      {"F tempo", {{0, C2, 1, 0xF, 0x80}}, kTickLength, Repeat(861, 6)},
  };
  for (const EffectCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds and loads its own song, so waveforms, glissando and finetunes set by one
    // case can't reach the next.
    ModWriter w(4, 1);
    w.Sample(1) = SquareSample(2000, 40, 80, 40);
    for (const Cell& cell : c.cells) w.Put(0, cell.row, 1, cell.period, cell.sample, cell.effect, cell.param);
    auto m = LoadSong(w);
    // After a load the default replay lets five ticks pass before it reads row 0. Running them
    // here makes the first tick recorded below the one that reads it; without this, each list
    // would be five ticks late.
    RunTicks(*m, 5);
    std::vector<std::int64_t> seen;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      // Only ticks are run and nothing is mixed, so the position doesn't advance and a restart at
      // 0 would look like no change. With 1 written first, 0 means restarted and 1 untouched: E93
      // gives 0 on tick 0 for the note and again on ticks 2 and 5.
      if (c.pokePosition) m->Channels[1].Sample.Position = 1;
      m->ProcessTick();
      seen.push_back(c.field(*m, m->Channels[1]));
    }
    // Whole lists are compared, so a failure prints both courses and shows on which tick they
    // part.
    EXPECT_EQ(seen, c.expected);
  }
}

// The ProTracker profile's cells on channel 1 with sample 1 of the given
// finetune; the field on each tick from the one that reads row 0.
struct ProTrackerCase {
  const char* name;
  std::vector<Cell> cells;
  std::uint8_t finetune;
  std::vector<std::int64_t> expected;
};

// Runs each case under the kProTracker replay. In contrast to the test above, no ticks are run
// beforehand, because this replay reads row 0 on its first tick. A load that fails ends the
// helper, so the cases after it aren't run.
void ExpectProTrackerTicks(const std::vector<ProTrackerCase>& cases, Getter field) {
  for (const ProTrackerCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModWriter w(4, 1);
    w.Sample(1) = SquareSample(2000, 40, 80, 40);
    // Stored as in the sample header, in four bits: 0 to 7 are themselves, and 8 to 15 stand for
    // -8 to -1. The 8 in the cases is thus -8, and the 14 is -2.
    w.Sample(1).finetune = c.finetune;
    for (const Cell& cell : c.cells) w.Put(0, cell.row, 1, cell.period, cell.sample, cell.effect, cell.param);
    auto m = std::make_unique<TMiniMOD>();
    m->Replay = TModReplay::kProTracker;
    ASSERT_TRUE(m->LoadModule(w.Build()));
    m->ResetReplay();
    std::vector<std::int64_t> seen;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      m->ProcessTick();
      seen.push_back(field(*m, m->Channels[1]));
    }
    EXPECT_EQ(seen, c.expected);
  }
}

// The ProTracker profile's arpeggio, from the tick that reads row 0.
TEST(Effects, ProTrackerArpeggioPeriods) {
  // Here the tick picks the note directly, so +x already sounds on tick 1, one earlier than in the
  // default replay. Period 113 is the last of a finetune row's 36 notes. One further is the
  // closing 0, two further is 856, the row's first note, and three further is 808.
  ExpectProTrackerTicks(
      {
          {"base, +x, +y by the tick", {{0, C2, 1, 0x0, 0x37}}, 0, {428, 360, 285, 428, 360, 285}},
          {"one past B-3 is the row's closing 0", {{0, 113, 1, 0x0, 0x11}}, 0, {113, 0, 0, 113, 0, 0}},
          {"further on wraps to the row's start", {{0, 113, 1, 0x0, 0x23}}, 0, {113, 856, 808, 113, 856, 808}},
      },
      kPeriod);
}

// The period in quarter units, four times the value that kPeriod shows: 428 is 1712 here.
const Getter kQuarters = [](const TMiniMOD&, const TModChannel& c) -> std::int64_t { return c.PeriodQuarters; };

// Which finetune a note plays with (finetune -8 makes C-2 453.5, 1814 quarters).
TEST(Effects, ProTrackerFinetuneComesWithTheNote) {
  // In the second case E50 gives the channel finetune 0, so C-2 is 1712. Had the sample number on
  // row 1 brought back -8, the portamento on row 2 would aim at 1814 and the period would start to
  // move. In the third case the finetune set on row 1 has no note to act on, and the note on row 2
  // is at 1814 again although it names no sample.
  ExpectProTrackerTicks(
      {
          {"a note takes its sample's finetune", {{0, C2, 1, 0, 0}}, 8, Repeat(1814, 2)},
          {"a sample number alone leaves tone portamento the channel's",
           {{0, C2, 1, 0xE, 0x50}, {1, 0, 1, 0, 0}, {2, C2, 0, 0x3, 0x10}},
           8,
           Repeat(1712, 18)},
          {"E5x alone is forgotten by the next note",
           {{0, C2, 1, 0, 0}, {1, 0, 0, 0xE, 0x50}, {2, C2, 0, 0, 0}},
           8,
           Repeat(1814, 18)},
      },
      kQuarters);
}

// Notes and slides in quarter periods, within the finetune's B-3 and C-1.
TEST(Effects, ProTrackerPeriodsInQuarters) {
  // Two octaves down a period is four times as long, so the octave 1 entry can serve as the count
  // of quarters: 453 for finetune 0's B-3, where 4 × 113 would give 452. A slide's parameter
  // counts whole periods, so 1 takes 4 quarters off, 651 to 647. With 0x40 the step is 256, and
  // 651 - 256 = 395 is held at 460. On C-1 with finetune -8, already the longest period, sliding
  // down changes nothing.
  ExpectProTrackerTicks(
      {
          {"finetune -2's F-3 is its F-1 quartered", {{0, 160, 1, 0, 0}}, 14, Repeat(651, 2)},
          {"finetune 0 keeps the rounded table", {{0, 170, 1, 0, 0}}, 0, Repeat(680, 2)},
          {"B-3 under +4 stops at 113", {{0, 113, 1, 0, 0}}, 4, Repeat(452, 2)},
          {"finetune 0's B-3 is its B-1 quartered", {{0, 113, 1, 0, 0}}, 0, Repeat(453, 2)},
          {"a slide keeps the quarters", {{0, 160, 1, 0x1, 0x01}}, 14, {651, 647, 643}},
          {"a slide stops at the finetune's B-3", {{0, 160, 1, 0x1, 0x40}}, 14, {651, 460, 460}},
          {"a slide stops at the finetune's C-1", {{0, 856, 1, 0x2, 0x10}}, 8, {3628, 3628, 3628}},
      },
      kQuarters);
}

TEST(Effects, ProTrackerVibratoInQuarters) {
  // The offsets from 1712 are 0, 11, 22, 34 and 45 quarters. 11 quarters are 2.75 periods, so an
  // offset cut to whole periods before scaling would give other values.
  ExpectProTrackerTicks({{"sine, depth 15", {{0, C2, 1, 0x4, 0x1F}}, 0, {1712, 1712, 1723, 1734, 1746, 1757}}},
                        kQuarters);
}

TEST(Effects, ProTrackerTremoloEndsOnTheRow) {
  // On the second row's first tick the volume falls back to 40, but the wave's phase carries on.
  // The tick after it therefore adds the next, larger step and is held at 64. If the phase began
  // anew with the row, that tick would show 40 again, as on the first row.
  ExpectProTrackerTicks({{"sine, depth 15, then the row's own volume",
                          {{0, C2, 1, 0x7, 0x1F}, {1, 0, 0, 0x7, 0x1F}},
                          0,
                          {40, 40, 45, 51, 57, 62, 40, 64}}},
                        kVolume);
}

// F50 on row 0 (tempo 80: 1,378 frames a tick at 44,100 Hz, 125: 882): when
// the tick length follows, by what the samples' headers say of the file.
TEST(Effects, ProTrackerTempoOnTheNextTick) {
  struct Case {
    const char* name;
    // The part that varies between the cases. No cell plays this sample: its header alone decides
    // when the tempo takes hold.
    ModSample sample2;
    std::vector<std::int64_t> expected;
  };
  ModSample unlooped = SquareSample(200, 40, 80);
  unlooped.loopLength = 0;  // written as 0 words, where ProTracker writes 1
  // A frame count of 882 on the first tick means that the old tempo still ran while F50 was read.
  // One sample that has data and a loop length of 0 is enough to switch to the immediate change.
  // Empty slots must not count, or an unused slot would decide for the file.
  const Case cases[] = {
      {"ProTracker's file: from the next tick", SquareSample(200, 40, 80), {882, 1378, 1378}},
      {"a sample with a loop length of 0: at once", unlooped, {1378, 1378, 1378}},
      {"an empty sample's loop length of 0 is not counted", ModSample{}, {882, 1378, 1378}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModWriter w(4, 1);
    w.Sample(1) = SquareSample(2000, 40, 80, 40);
    // Sample 1 has data, so a loop length of 0 here would itself call for the immediate change and
    // hide what sample 2 does.
    w.Sample(1).loopLength = 2;  // ProTracker's no-loop: one word
    w.Sample(2) = c.sample2;
    w.Put(0, 0, 1, C2, 1, 0xF, 0x50);
    auto m = std::make_unique<TMiniMOD>();
    m->Replay = TModReplay::kProTracker;
    // The expected tick lengths hold only at this rate: 44,100 × 2.5 / 80 is 1,378 after dropping
    // the fraction.
    ASSERT_TRUE(m->SetFormat(44'100, true, true));
    ASSERT_TRUE(m->LoadModule(w.Build()));
    m->ResetReplay();
    std::vector<std::int64_t> seen;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      m->ProcessTick();
      seen.push_back(m->SamplesPerTick);
    }
    EXPECT_EQ(seen, c.expected);
  }
}

// A sample of 400 frames, the first 200 high and the rest low, looped as
// given, played at B-3 for one block: whether the low half sounds at all
// and in which frames.
TEST(Effects, ProTrackerLoopFromZeroPlaysTheWholeSampleFirst) {
  struct Case {
    const char* name;
    // In frames. Both cases' loops end at frame 200, where the low half begins, so only the start
    // of the loop can make the results differ.
    std::uint32_t loopStart, loopLength;
    bool lowHeard;
  };
  // With a loop from 0 the sample first runs through its 400 frames, then repeats the high 200, so
  // the low half is heard once. With a loop from 2 playback turns back at frame 200 from the first
  // pass on, and the low half is never reached.
  const Case cases[] = {
      {"a loop from 0 waits for the sample's end", 0, 200, true},
      {"a loop from further on cuts the sample at its end", 2, 198, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModWriter w(4, 1);
    ModSample& s = w.Sample(1);
    s.length = 400;
    s.loopStart = c.loopStart;
    s.loopLength = c.loopLength;
    for (int i = 0; i < 400; ++i) s.data.push_back(static_cast<std::int8_t>(i < 200 ? 100 : -100));
    w.Put(0, 0, 1, 113, 1);
    auto m = std::make_unique<TMiniMOD>();
    m->Replay = TModReplay::kProTracker;
    ASSERT_TRUE(m->SetFormat(44'100, true, true));
    ASSERT_TRUE(m->LoadModule(w.Build()));
    m->ResetReplay();
    // The block is read below as 16-bit stereo, four bytes a frame, which relies on the format set
    // above.
    std::vector<std::uint8_t> block(m->BufferBytes);
    m->RenderBuffer(block);
    std::size_t first = 0, last = 0;
    for (std::size_t f = 0; f < kModBufferFrames; ++f) {
      // Looks at the left channel only, the first two bytes of a frame. The cast restores the
      // sign, so a negative value means that the low half is sounding.
      if (static_cast<std::int16_t>(block[4 * f] | (block[4 * f + 1] << 8)) >= 0) continue;
      // 0 stands for no low frame found yet. That works because the sample starts with its high
      // half, so frame 0 can't be a low one.
      if (first == 0) first = f;
      last = f;
    }
    // 400 frames of sample at 0.71 a frame: the low half sounds in about
    // frames 281 to 562, and never after.
    EXPECT_EQ(first != 0, c.lowHeard);
    // Period 113 plays about 3,546,895 / 113 = 31,388 frames a second, 0.71 for each output frame,
    // which puts the low half's edges at 200 / 0.71 and 400 / 0.71. Three frames of slack allow
    // for rounding at the edges. The check on the last frame also shows that the low half isn't
    // repeated: a second pass would move it further on.
    if (c.lowHeard) {
      EXPECT_NEAR(static_cast<double>(first), 281, 3);
      EXPECT_NEAR(static_cast<double>(last), 562, 3);
    }
  }
}

}  // namespace
}  // namespace quelm::testing

// Each tracker family's rules on small fixtures: which tracker a file is taken
// for, and what its rules change against ProTracker's on the same cells.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/minimod.h"
#include "mod_writer.h"

namespace quelm::testing {
namespace {

constexpr std::uint16_t C2 = 428;

std::unique_ptr<TMiniMOD> Load(const std::vector<std::uint8_t>& image, TModReplay replay = TModReplay::kAuto) {
  auto m = std::make_unique<TMiniMOD>();
  m->StrictLoad = false;
  m->Replay = replay;
  EXPECT_TRUE(m->SetFormat(44'100, true, true));
  EXPECT_TRUE(m->LoadModule(image)) << m->DescribeRefusal();
  m->ResetReplay();
  return m;
}

// A one-pattern song with sample 1, a looped square wave at volume 40.
ModWriter Song(const std::string& signature, int channels = 4) {
  ModWriter w(channels, 1, signature);
  w.Sample(1) = SquareSample(2000, 40, 80, 40);
  return w;
}

TEST(Trackers, IdentifiedFromTheFile) {
  ModWriter ust = Song("");
  ModWriter st = Song("");
  st.Put(0, 0, 1, C2, 1, 0xF, 0x05);  // a speed: Ultimate Soundtracker had none
  ModWriter longSample = Song("");
  longSample.Sample(1) = SquareSample(12'000, 40, 80, 40);  // past Ultimate Soundtracker's 9,999 bytes
  ModWriter wow = Song("M.K.", 8);
  wow.Sample(1).volume = 64;
  ModWriter notWow = wow;
  notWow.Sample(1).volume = 63;  // Mod's Grave keeps every volume at 64
  std::vector<std::uint8_t> wowOdd = wow.Build();
  wowOdd.push_back(0);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> image;
    const char* tracker;
    int channels;
  };
  const Case cases[] = {
      {"M.K.", Song("M.K.").Build(), "ProTracker", 4},
      {"15 samples, effects 1 and 2 only", ust.Build(), "Ultimate Soundtracker", 4},
      {"15 samples and a speed", st.Build(), "Soundtracker", 4},
      {"15 samples, one too long", longSample.Build(), "Soundtracker", 4},
      {"M&K!", Song("M&K!").Build(), "NoiseTracker", 4},
      {"FLT4", Song("FLT4").Build(), "Startrekker", 4},
      {"CD61", Song("CD61", 6).Build(), "Octalyser", 6},
      {"6CHN", Song("6CHN", 6).Build(), "FastTracker", 6},
      {"12CH", Song("12CH", 12).Build(), "FastTracker", 12},
      {"M.K. at eight channels' size", wow.Build(), "Mod's Grave", 8},
      {"the same, one byte longer", wowOdd, "Mod's Grave", 8},
      {"the same with a volume below 64", notWow.Build(), "ProTracker", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = Load(c.image);
    EXPECT_EQ(TrackerName(m->Tracker), c.tracker);
    EXPECT_EQ(m->ChannelCount, c.channels);
  }
}

using Getter = std::int64_t (*)(const TMiniMOD&);
const Getter kPeriod = [](const TMiniMOD& m) -> std::int64_t { return m.Channels[1].Period; };
const Getter kVolume = [](const TMiniMOD& m) -> std::int64_t { return m.Channels[1].Volume; };
const Getter kRow = [](const TMiniMOD& m) -> std::int64_t { return m.Row; };
const Getter kTickLength = [](const TMiniMOD& m) -> std::int64_t { return m.SamplesPerTick; };

std::vector<std::int64_t> Ticks(const std::vector<std::uint8_t>& image, TModReplay replay, Getter field, int n) {
  const auto m = Load(image, replay);
  std::vector<std::int64_t> seen;
  for (int i = 0; i < n; ++i) {
    m->ProcessTick();
    seen.push_back(field(*m));
  }
  return seen;
}

// One cell on row 0 of a 15-sample file, the first ticks of a field under a
// Soundtracker's rules and under ProTracker's.
struct RuleCase {
  const char* name;
  std::uint8_t effect, param;
  TModReplay rules;
  Getter field;
  std::vector<std::int64_t> own, protracker;
};

TEST(Trackers, SoundtrackerEffects) {
  const RuleCase cases[] = {
      // UST: 1xy is the arpeggio.
      {"UST 1xy", 0x1, 0x37, TModReplay::kUltimate, kPeriod, {428, 360, 285, 428}, {428, 373, 318, 263}},
      // UST: 20y bends up by y, 2x0 down by x.
      {"UST 203", 0x2, 0x03, TModReplay::kUltimate, kPeriod, {428, 425, 422, 419}, {428, 431, 434, 437}},
      {"UST 230", 0x2, 0x30, TModReplay::kUltimate, kPeriod, {428, 431, 434, 437}, {428, 476, 524, 572}},
      // UST: no other effect (C would set the volume).
      {"UST C10", 0xC, 0x10, TModReplay::kUltimate, kVolume, {40, 40, 40, 40}, {16, 16, 16, 16}},
      // ST: Dxy is the volume slide, not a pattern break.
      {"ST D02", 0xD, 0x02, TModReplay::kSoundtracker, kVolume, {40, 38, 36, 34}, {40, 40, 40, 40}},
      {"ST D02 rows", 0xD, 0x02, TModReplay::kSoundtracker, kRow, {1, 1, 1, 1, 1, 1, 2}, {2, 2, 2, 2, 2, 2, 3}},
      // ST: a speed's high nibble is not read.
      {"ST F13", 0xF, 0x13, TModReplay::kSoundtracker, kRow, {1, 1, 1, 2}, {1, 1, 1, 1}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModWriter w = Song("");
    w.Put(0, 0, 1, C2, 1, c.effect, c.param);
    const auto image = w.Build();
    const int n = static_cast<int>(c.own.size());
    EXPECT_EQ(Ticks(image, c.rules, c.field, n), c.own);
    EXPECT_EQ(Ticks(image, TModReplay::kProTracker, c.field, n), c.protracker);
  }
}

// Ultimate Soundtracker 1.8's header tempo: a CIA tick of (240 - tempo) x 122
// cycles of 709,379 Hz, in whole frames; 120 keeps the 50 Hz tick.
TEST(Trackers, SoundtrackerHeaderTempo) {
  for (const auto& [tempo, frames] :
       std::vector<std::pair<std::uint8_t, std::int64_t>>{{120, 882}, {184, 424}, {0, 882}}) {
    ModWriter w = Song("");
    w.restart = tempo;
    EXPECT_EQ(Ticks(w.Build(), TModReplay::kAuto, kTickLength, 2), std::vector<std::int64_t>(2, frames)) << +tempo;
    EXPECT_EQ(Ticks(w.Build(), TModReplay::kProTracker, kTickLength, 2), std::vector<std::int64_t>(2, 882));
  }
}

TEST(Trackers, SoundtrackerLayout) {
  // The loop's start counts bytes, and a looped sample is its loop alone;
  // finetune is not read.
  ModWriter w = Song("");
  w.Sample(1).loopStart = 200;  // written as 100
  w.Sample(1).loopLength = 400;
  w.Sample(1).finetune = 5;
  w.Sample(1).data[100] = 77;
  const auto m = Load(w.Build());
  EXPECT_EQ(m->Samples[1].LoopStart, 0u);
  EXPECT_EQ(m->Samples[1].Length, 1900u);
  EXPECT_EQ(m->Samples[1].LoopLength, 400u);
  EXPECT_EQ(m->Samples[1].Data[1], 77 * 256);
  EXPECT_EQ(m->Samples[1].Finetune, 0u);
  // Order entries past the song's end may name patterns that were never saved.
  ModWriter stale = Song("");
  stale.orders[5] = 40;
  const auto s = Load(stale.Build());
  EXPECT_EQ(s->PatternCount, 1);
  EXPECT_EQ(s->MissingSampleBytes, 0u);
}

void PutWord(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t value) {
  v[at] = static_cast<std::uint8_t>(value >> 8);
  v[at + 1] = static_cast<std::uint8_t>(value);
}

// NoiseRunner: 16-byte sample records and cells of effect x 4, parameter,
// note x 2, sample x 8, under "M.K.".
TEST(Trackers, NoiseRunnerFile) {
  std::vector<std::uint8_t> f(1084 + 1024 + 64, 0);
  for (std::size_t i = 0; i < 31; ++i) {
    const std::size_t r = i * 16;
    const std::uint32_t address = 0x1000;
    PutWord(f, r + 2, address >> 16), PutWord(f, r + 4, address & 0xFFFF);
    PutWord(f, r + 8, address >> 16), PutWord(f, r + 10, address & 0xFFFF);
    PutWord(f, r + 12, 1);
  }
  PutWord(f, 0, 48);             // volume
  PutWord(f, 6, 32);             // 32 words
  PutWord(f, 10, 0x1000 + 16);   // loop from byte 16
  PutWord(f, 12, 8);             // 8 words
  PutWord(f, 14, 0x10000 - 72);  // finetune 1
  f[950] = 1;
  std::copy_n("M.K.", 4, f.begin() + 1080);
  for (std::size_t at = 1084; at < 1084 + 1024; at += 4) f[at] = 0x0C;      // no effect
  f[1084] = 0x0C << 0, f[1085] = 0x37, f[1086] = 2 * 13, f[1087] = 1 << 3;  // C-2, sample 1, arpeggio 37
  f[1084 + 4] = 0x0A << 2, f[1089] = 0x02;                                  // channel 2: A02
  const auto m = Load(f);
  EXPECT_EQ(m->Tracker, TModTracker::kNoiseRunner);
  EXPECT_EQ(m->Samples[1].Length, 64u);
  EXPECT_EQ(m->Samples[1].LoopStart, 16u);
  EXPECT_EQ(m->Samples[1].LoopLength, 16u);
  EXPECT_EQ(m->Samples[1].Finetune, 1u);
  EXPECT_EQ(m->SampleHeaders[1][25], 48);
  const TModCell a = m->Patterns[0][0], b = m->Patterns[0][1];
  EXPECT_EQ(TMiniMOD::NoteToPeriod(a.Note, 0), C2);
  EXPECT_EQ(a.Sample, 1);
  EXPECT_EQ(a.Effect, 0);
  EXPECT_EQ(a.Param, 0x37);
  EXPECT_EQ(b.Effect, 0xA);
  EXPECT_EQ(b.Param, 0x02);
  // A byte out of NoiseRunner's cell ranges: an ordinary "M.K." file.
  f[1086] = 3;
  auto plain = std::make_unique<TMiniMOD>();
  plain->StrictLoad = false;
  if (plain->LoadModule(f)) {
    EXPECT_EQ(plain->Tracker, TModTracker::kProTracker);
  }
}

}  // namespace
}  // namespace quelm::testing

namespace quelm::testing {
namespace {

// ProTracker's timer takes a new tempo from the next tick; the other trackers'
// files take it at once, as their players do.
TEST(Trackers, TempoAtOnceOutsideProTracker) {
  for (const auto& [signature, first] :
       std::vector<std::pair<std::string, std::int64_t>>{{"M.K.", 882}, {"M&K!", 2205}}) {
    ModWriter w = Song(signature);
    w.Put(0, 0, 1, C2, 1, 0xF, 50);
    EXPECT_EQ(Ticks(w.Build(), TModReplay::kAuto, kTickLength, 2), (std::vector<std::int64_t>{first, 2205}))
        << signature;
  }
}

// Octalyser: a row that loops back (E6x) and jumps (B) loops first; the jump
// comes once the loop is done. ProTracker jumps at once.
TEST(Trackers, OctalyserLoopBeforeJump) {
  ModWriter w = Song("CD61", 6);
  w.patterns.push_back(w.patterns[0]);
  w.songLength = 2;
  w.orders[1] = 1;
  w.Put(0, 0, 1, 0, 0, 0xF, 1);  // a row a tick
  w.Put(0, 1, 3, 0, 0, 0xE, 0x60);
  w.Put(0, 2, 2, 0, 0, 0xB, 0x01);
  w.Put(0, 2, 3, 0, 0, 0xE, 0x61);
  const auto image = w.Build();
  const auto rows = [&](TModReplay replay) {
    const auto m = Load(image, replay);
    std::vector<std::int64_t> seen;
    for (int i = 0; i < 6; ++i) {
      m->ProcessTick();
      seen.push_back(m->RowReadOrder * 100 + m->RowReadRow);
    }
    return seen;
  };
  EXPECT_EQ(rows(TModReplay::kAuto), (std::vector<std::int64_t>{0, 1, 2, 1, 2, 100}));
  EXPECT_EQ(rows(TModReplay::kProTracker), (std::vector<std::int64_t>{0, 1, 2, 100, 101, 102}));
}

}  // namespace
}  // namespace quelm::testing

namespace quelm::testing {
namespace {

// ProTracker before its CIA timer read F20 as speed 32. A song whose F20,
// read as a tempo, drags it past 8 minutes is taken for such a one, unless
// a row sets speed and tempo together (only the CIA ProTracker does that).
TEST(Trackers, ProTrackerVBlankTiming) {
  for (const bool together : {false, true}) {
    ModWriter w(4, 1);
    w.Sample(1) = SquareSample(2000, 40, 80, 40);
    w.songLength = 17;  // 17 x 64 rows of 0.47 s at tempo 32
    w.Put(0, 0, 1, C2, 1, 0xF, 0x20);
    w.Put(0, 1, 1, 0, 0, 0xF, 0x06);
    if (together) w.Put(0, 0, 2, 0, 0, 0xF, 0x06);
    const auto m = Load(w.Build());
    EXPECT_EQ(m->VBlankTiming, !together);
    m->ProcessTick();
    EXPECT_EQ(m->Speed, together ? 6 : 32);
    EXPECT_EQ(m->Tempo, together ? 32 : 125);
  }
}

}  // namespace
}  // namespace quelm::testing

namespace quelm::testing {
namespace {

// ProTracker's neighbours of the quirk modules, tick by tick on channel 1:
// sample 1 a looped square at volume 40, sample 2 a looped one at volume 20,
// sample 3 unlooped (100 frames) at volume 30.
ModWriter NeighbourSong() {
  ModWriter w = Song("M.K.");
  w.Sample(2) = SquareSample(2000, 20, 60, 20);
  w.Sample(3) = SquareSample(100, 10, 60, 30);
  w.Sample(3).loopLength = 0;
  return w;
}

constexpr std::uint64_t kFar = std::uint64_t{1500} << 16;

// Per tick: -1 where the voice restarted (its position, moved far on before
// each tick, is back near the start), else its sample number; 0 when silent.
std::vector<std::int64_t> Voice(const ModWriter& w, int ticks) {
  const auto m = Load(w.Build(), TModReplay::kProTracker);
  std::vector<std::int64_t> seen;
  for (int i = 0; i < ticks; ++i) {
    TModChannel& ch = m->Channels[1];
    if (ch.Active) ch.Sample.Position = kFar;
    m->ProcessTick();
    seen.push_back(!ch.Active ? 0 : ch.Sample.Position < kFar ? -1 : static_cast<std::int64_t>(ch.Sample.Number));
  }
  return seen;
}

TEST(Trackers, ProTrackerNeighbours) {
  {
    SCOPED_TRACE("a note delay restarts on every repeat of a delayed row");
    ModWriter w = NeighbourSong();
    w.Put(0, 0, 1, C2, 1, 0xE, 0xD2);
    w.Put(0, 0, 2, 0, 0, 0xE, 0xE1);
    EXPECT_EQ(Voice(w, 12), (std::vector<std::int64_t>{0, 0, -1, 1, 1, 1, 1, 1, -1, 1, 1, 1}));
  }
  {
    SCOPED_TRACE("E9x counts the ticks of each repeat, tick 0 of a note's row excepted");
    ModWriter w = NeighbourSong();
    w.Put(0, 0, 1, C2, 1, 0xE, 0x93);
    w.Put(0, 0, 2, 0, 0, 0xE, 0xE1);
    EXPECT_EQ(Voice(w, 12), (std::vector<std::int64_t>{-1, 1, 1, -1, 1, 1, 1, 1, 1, -1, 1, 1}));
  }
  {
    SCOPED_TRACE("a lone sample number with E9x swaps at the retrigger");
    ModWriter w = NeighbourSong();
    w.Put(0, 0, 1, C2, 1);
    w.Put(0, 1, 1, 0, 2, 0xE, 0x92);
    EXPECT_EQ(Voice(w, 10), (std::vector<std::int64_t>{-1, 1, 1, 1, 1, 1, -1, 2, -1, 2}));
  }
  {
    SCOPED_TRACE("a delayed note's sample sets the volume on the row's first tick");
    ModWriter w = NeighbourSong();
    w.Put(0, 0, 1, C2, 1);
    w.Put(0, 1, 1, C2, 2, 0xE, 0xD3);
    EXPECT_EQ(Ticks(w.Build(), TModReplay::kProTracker, kVolume, 10),
              (std::vector<std::int64_t>{40, 40, 40, 40, 40, 40, 20, 20, 20, 20}));
  }
  {
    SCOPED_TRACE("an ended unlooped sample hands over to a looped one at once");
    ModWriter w = NeighbourSong();
    w.Put(0, 0, 1, C2, 3);
    w.Put(0, 1, 1, 0, 2);
    w.Put(0, 2, 1, 0, 3);
    const auto m = Load(w.Build(), TModReplay::kProTracker);
    std::vector<std::uint8_t> block(m->BufferBytes);
    m->RenderBuffer(block);  // row 0's unlooped sample ends; rows 1 and 2 follow
    EXPECT_TRUE(m->Channels[1].Active);
    EXPECT_EQ(m->Channels[1].Sample.Number, 2u);
  }
}

}  // namespace
}  // namespace quelm::testing

namespace quelm::testing {
namespace {

// The Amiga trackers stop slides at B-3 (113); the PC trackers' files slide
// on, as do ProTracker-marked files with notes the Amiga trackers could not write.
TEST(Trackers, AmigaPeriodLimitsOnlyForAmigaFiles) {
  struct Case {
    const char* name;
    std::string signature;
    int channels;
    std::uint16_t farPeriod;  // a note on channel 2 (0: none)
    std::vector<std::int64_t> periods;
  };
  const Case cases[] = {
      {"M.K.", "M.K.", 4, 0, {120, 113, 113}},
      {"M.K. with a note above B-3", "M.K.", 4, 57, {120, 110, 100}},
      {"6CHN", "6CHN", 6, 0, {120, 110, 100}},
      {"15 samples", "", 4, 0, {120, 113, 113}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModWriter w = Song(c.signature, c.channels);
    w.Put(0, 0, 1, 120, 1, 0x1, 0x0A);  // 10 a tick from 120
    if (c.farPeriod != 0) w.Put(0, 10, 2, c.farPeriod, 1);
    EXPECT_EQ(Ticks(w.Build(), TModReplay::kProTracker, kPeriod, 3), c.periods);
  }
}

}  // namespace
}  // namespace quelm::testing

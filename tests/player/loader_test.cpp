// The loader: signatures, the two image forms, the size rules, refusals and
// the loop fix-ups; the period lookups.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixture_modules.h"
#include "mod_writer.h"
#include "engine/minimod.h"

namespace quelm::testing {
namespace {

// The state a refused load and Clear must both leave behind. Sample slots count from 1, so the
// loop skips slot 0. The counts are left out on purpose, because Clear keeps ChannelCount and
// PatternCount.
void ExpectEmptySong(TMiniMOD& m) {
  EXPECT_FALSE(m.Loaded);
  for (const auto& p : m.Patterns) EXPECT_TRUE(p.empty());
  for (int i = 1; i <= kModMaxSamples; ++i) {
    EXPECT_EQ(m.Samples[static_cast<std::size_t>(i)].Data, nullptr);
    EXPECT_TRUE(m.SampleData[static_cast<std::size_t>(i)].empty());
  }
}

// One row of the strict-loading table. When a load is refused, only the refusal and the emptied
// song are checked, so the 0 in channels is not compared with ChannelCount.
struct SignatureCase {
  const char* signature;
  int cellsPerRow;  // channels written into the image
  int channels;     // expected ChannelCount, 0 when refused
  TModRefusal refusal;
};

// Runs the loader in its default strict mode. The count comes from the characters less '0': the A
// of TDZA is 65 - 48 = 17 and loads, while the z of TDZz is 122 - 48 = 74 and exceeds 32. 99CN and
// TDZz images hold only four channels yet report kTooManyChannels, so that refusal wins over a
// size mismatch.
TEST(Loader, SignatureTable) {
  const SignatureCase cases[] = {
      {"M.K.", 4, 4, TModRefusal::kNone},
      {"M!K!", 4, 4, TModRefusal::kNone},
      {"M&K!", 4, 4, TModRefusal::kNone},
      {"N.T.", 4, 4, TModRefusal::kNone},
      {"OCTA", 8, 8, TModRefusal::kNone},
      {"OKTA", 8, 8, TModRefusal::kNone},
      {"CD81", 8, 8, TModRefusal::kNone},
      {"WOW!", 8, 8, TModRefusal::kNone},
      {"TDZ3", 3, 3, TModRefusal::kNone},
      {"FLT8", 8, 8, TModRefusal::kNone},
      {"EXO6", 6, 6, TModRefusal::kNone},
      {"6CHN", 6, 6, TModRefusal::kNone},
      {"12CN", 12, 12, TModRefusal::kNone},
      {"16CH", 16, 16, TModRefusal::kNone},
      {"EX24", 24, 24, TModRefusal::kNone},
      {"32CH", 32, 32, TModRefusal::kNone},
      {"TDZA", 17, 17, TModRefusal::kNone},  // non-digits count by their codes
      // More than the 32 channels a row holds: refused.
      {"33CH", 33, 0, TModRefusal::kTooManyChannels},
      {"99CN", 4, 0, TModRefusal::kTooManyChannels},
      {"TDZz", 4, 0, TModRefusal::kTooManyChannels},
      // Unrecognised, and FLT/EXO with ' to . before the count: 15-sample
      // modules, which a 31-sample layout does not fit.
      {"XYZW", 4, 0, TModRefusal::kSizeMismatch},
      {"FLT'", 4, 0, TModRefusal::kSizeMismatch},
      {"EXO.", 4, 0, TModRefusal::kSizeMismatch},
      {"PP20", 4, 0, TModRefusal::kPacked},
  };
  for (const SignatureCase& c : cases) {
    SCOPED_TRACE(c.signature);
    ModWriter w(c.cellsPerRow, 1, c.signature);
    w.Sample(1) = SquareSample(16, 8, 50);
    // A new player per case, so LastRefusal and the empty song cannot be left over from the case
    // before.
    auto m = std::make_unique<TMiniMOD>();
    const bool loaded = m->LoadModule(w.Build());
    EXPECT_EQ(loaded, c.refusal == TModRefusal::kNone);
    EXPECT_EQ(m->LastRefusal, c.refusal);
    if (loaded) {
      EXPECT_EQ(m->ChannelCount, c.channels);
      EXPECT_EQ(m->SampleCount, 31);
      EXPECT_EQ(m->PatternCount, 1);
    } else {
      ExpectEmptySong(*m);
      EXPECT_FALSE(m->DescribeRefusal().empty());
    }
  }
}

// An empty signature makes the writer produce the older layout with 15 samples and no signature
// field. Sample 15 is the last slot of that layout, so a wrong header size or sample count would
// show in its fields.
TEST(Loader, FifteenSampleForm) {
  ModWriter w(4, 2, "");
  w.title = "old school";
  w.songLength = 2;
  w.restart = 1;
  w.Sample(15) = SquareSample(32, 8, 60, 33);
  w.Sample(15).finetune = 5;
  w.Put(1, 3, 2, Note(25), 15, 0xC, 0x20);
  auto m = std::make_unique<TMiniMOD>();
  ASSERT_TRUE(m->LoadModule(w.Build()));
  EXPECT_EQ(m->SampleCount, 15);
  EXPECT_EQ(m->ChannelCount, 4);
  EXPECT_EQ(m->PatternCount, 2);
  EXPECT_EQ(m->Title.View(), "old school");
  EXPECT_EQ(m->SongLength, 2);
  EXPECT_EQ(m->RestartPosition, 1);
  EXPECT_EQ(m->Samples[15].Length, 32u);
  EXPECT_EQ(m->Samples[15].Finetune, 5u);
  // The raw 30-byte header is kept beside the decoded sample; in the MOD layout byte 25 is the
  // volume.
  EXPECT_EQ(m->SampleHeaders[15][25], 33);
  // Rows are kModMaxChannels cells apart whatever the ChannelCount, and channels count from 0 here
  // but from 1 in Put: row 3, channel 2 is cell 3 * kModMaxChannels + 1. The stored note is an
  // index, not the period written in the file.
  const TModCell& cell = m->Patterns[1][3 * kModMaxChannels + 1];
  EXPECT_EQ(cell.Note, 25);
  EXPECT_EQ(cell.Sample, 15);
  EXPECT_EQ(cell.Effect, 0xC);
  EXPECT_EQ(cell.Param, 0x20);
}

// The file size decides between four and eight channels, with or without a signature. Read four to
// a row, the eighth cell would become channel 4 of row 1 instead of channel 8 of row 0.
TEST(Loader, FourChannelImageSizedForEightChannelsLoadsWithEight) {
  for (const char* sig : {"M.K.", ""}) {
    SCOPED_TRACE(sig);
    ModWriter w(8, 1, sig);
    w.Put(0, 0, 8, Note(30), 1);
    auto m = std::make_unique<TMiniMOD>();
    ASSERT_TRUE(m->LoadModule(w.Build()));
    EXPECT_EQ(m->ChannelCount, 8);
    EXPECT_EQ(m->Patterns[0][7].Note, 30);
  }
}

// The strict size rule. The header takes 1084 bytes, each four-channel pattern 64 x 4 x 4 = 1024
// and the sample 100, so this image has 3232 bytes.
TEST(Loader, SizeMustMatchExactly) {
  ModWriter w(4, 2);
  w.Sample(1) = SquareSample(100, 10, 40);
  const std::vector<std::uint8_t> image = w.Build();
  auto m = std::make_unique<TMiniMOD>();
  ASSERT_TRUE(m->LoadModule(image));

  // One byte either way, and one whole pattern either way: a size that would suit another pattern
  // count is refused too.
  for (const long delta : {-1L, 1L, 1024L, -1024L}) {
    SCOPED_TRACE(delta);
    std::vector<std::uint8_t> changed = image;
    changed.resize(static_cast<std::size_t>(static_cast<long>(image.size()) + delta), 0);
    EXPECT_FALSE(m->LoadModule(changed));
    EXPECT_EQ(m->LastRefusal, TModRefusal::kSizeMismatch);
    // The refused load must also have dropped the song loaded just before it, not merely reported
    // failure.
    ExpectEmptySong(*m);
    ASSERT_TRUE(m->LoadModule(image));  // a later load replaces the refusal
  }
  // Shorter than header and samples together.
  EXPECT_FALSE(m->LoadModule(std::span(image).first(1084 + 50)));
  // The cut leaves 1134 bytes, less than the 1184 of header and sample, hence kTooShort. The image
  // shortened by 1024 above still has 2208 bytes, which covers both, and so counts as a mismatch.
  EXPECT_EQ(m->LastRefusal, TModRefusal::kTooShort);
  ExpectEmptySong(*m);
}

// Starts with an empty span and goes up in steps of seven bytes to keep the test quick. One player
// takes all of them, so the last line also shows that a long run of refusals does not spoil a
// later good load.
TEST(Loader, NoPrefixOfAnImageIsAccepted) {
  const std::vector<std::uint8_t> image = DemoSong().Build();
  auto m = std::make_unique<TMiniMOD>();
  for (std::size_t n = 0; n < image.size(); n += 7) EXPECT_FALSE(m->LoadModule(std::span(image).first(n))) << n;
  EXPECT_TRUE(m->LoadModule(image));
}

// The limit itself is allowed: 2 is kept and 3 becomes 0.
TEST(Loader, RestartPositionBeyondSongLengthBecomesZero) {
  for (const auto& [restart, expected] : {std::pair{3, 0}, std::pair{2, 2}, std::pair{1, 1}}) {
    ModWriter w(4, 2);
    w.restart = static_cast<std::uint8_t>(restart);
    auto m = std::make_unique<TMiniMOD>();
    ASSERT_TRUE(m->LoadModule(w.Build()));
    EXPECT_EQ(m->RestartPosition, expected) << restart;
  }
}

// The highest entry below 128 is 3, which gives four patterns, 0 to 3. Entries 200 and 128 do not
// raise the count, but they stay in Orders as written.
TEST(Loader, PatternCountCountsEveryOrderEntryBelow128) {
  ModWriter w(4, 4);
  w.orders = {0, 200, 3, 128};
  w.songLength = 1;  // entry 3 lies beyond the song and still counts
  auto m = std::make_unique<TMiniMOD>();
  ASSERT_TRUE(m->LoadModule(w.Build()));
  EXPECT_EQ(m->PatternCount, 4);
  EXPECT_EQ(m->Orders[1], 200);
}

// The strict rule has one exception here: the size wins over an order list that names far more
// patterns than are stored. Order entry 70 then points at an empty pattern, so code that walks the
// orders must cope with that.
TEST(Loader, MissingPatternsAreTakenFromTheFileSizeForLongOrderLists) {
  ModWriter w(4, 2);
  w.orders = {0, 1, 70};  // names 71 patterns; the file holds 2
  w.songLength = 3;
  auto m = std::make_unique<TMiniMOD>();
  ASSERT_TRUE(m->LoadModule(w.Build()));
  EXPECT_EQ(m->PatternCount, 2);
  EXPECT_TRUE(m->Patterns[70].empty());
  w.signature = "M!K!";  // no such exception for M!K!
  EXPECT_FALSE(m->LoadModule(w.Build()));
}

// Channels 1 to 4 form a whole group and get 0, 255, 255, 0. Channels 5 and 6 do not fill a second
// group and stay at 0, which is fully left.
TEST(Loader, DefaultPanningByWholeGroupsOfFour) {
  ModWriter w(6, 1, "6CHN");
  auto m = std::make_unique<TMiniMOD>();
  ASSERT_TRUE(m->LoadModule(w.Build()));
  const std::uint32_t expected[] = {0, 255, 255, 0, 0, 0};
  for (int c = 1; c <= 6; ++c) EXPECT_EQ(m->Channels[static_cast<std::size_t>(c)].DefaultPanning, expected[c - 1]) << c;
}

// The loop as written in the file, then as the loader must leave it.
struct LoopCase {
  std::uint32_t length, loopStart, loopLength;
  std::uint32_t wantStart, wantLength, wantEnd;
  bool looped;
};

// A worked cut: 80 + 40 = 120 passes the end at 100, so the length becomes 20. A start of exactly
// 100 is not beyond the end: its length is cut to 0 and raised to 2, which puts LoopEnd at 102,
// past the sample. That end is harmless to playback only while Looped is false.
TEST(Loader, LoopFixUps) {
  const LoopCase cases[] = {
      {100, 120, 10, 0, 0, 0, false},                                     // starts beyond the end: no loop
      {100, 80, 40, 80, 20, 100, true},                                   // runs past the end: cut to the end
      {100, 100, 10, 100, 2, 102, false},                                 // cut below 2: 2 frames, unlooped
      {100, 20, 2, 20, 2, 22, false},                                     // exactly 2 frames: unlooped
      {100, 20, 4, 20, 4, 24, true},      {0, 10, 20, 10, 20, 0, false},  // empty sample: untouched, no data
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.length << " " << c.loopStart << "+" << c.loopLength);
    ModWriter w(4, 1);
    w.Sample(1).length = c.length;
    w.Sample(1).loopStart = c.loopStart;
    w.Sample(1).loopLength = c.loopLength;
    auto m = std::make_unique<TMiniMOD>();
    ASSERT_TRUE(m->LoadModule(w.Build()));
    const TModSample& s = m->Samples[1];
    EXPECT_EQ(s.LoopStart, c.wantStart);
    EXPECT_EQ(s.LoopLength, c.wantLength);
    // LoopEnd is start plus length for samples with data. The empty sample keeps 0 here, although
    // its start and length survive.
    EXPECT_EQ(s.LoopEnd, c.wantEnd);
    EXPECT_EQ(s.Looped != 0, c.looped);
    EXPECT_EQ(s.Data == nullptr, c.length == 0);
  }
}

// The layout the mixer relies on. Data starts with one extra 0, so file byte n lies at index n +
// 1, and values are scaled by 256: 10 becomes 2560 and -128 becomes -32768.
TEST(Loader, SampleDataLayout) {
  ModWriter w(4, 1);
  w.Sample(2).length = 6;
  w.Sample(2).data = {10, -20, 30, -40, 50, -128};
  auto m = std::make_unique<TMiniMOD>();
  ASSERT_TRUE(m->LoadModule(w.Build()));
  const std::int32_t* d = m->Samples[2].Data;
  ASSERT_NE(d, nullptr);
  // 134 values: the leading 0, the six samples and 127 of padding, so a read that runs a little
  // past the end stays inside the buffer.
  ASSERT_EQ(m->SampleData[2].size(), 6u + 128u);
  const std::int32_t body[] = {0, 2560, -5120, 7680, -10240, 12800, -32768};
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(d[i], body[i]) << i;
  // The padding repeats index 5, the file's fifth byte: 50 x 256 = 12800. It is not the last byte,
  // -128.
  for (int i = 7; i < 6 + 128; ++i) EXPECT_EQ(d[i], 12800) << i;  // value Length - 1 repeated
  EXPECT_EQ(m->Samples[2].Number, 2u);
}

// Clear empties song data and switches the filter off, but ChannelCount and PatternCount keep
// their last values. Code must therefore not take a nonzero PatternCount as proof that patterns
// exist.
TEST(Loader, ClearEmptiesSongButKeepsCounts) {
  auto m = std::make_unique<TMiniMOD>();
  ASSERT_TRUE(m->LoadModule(DemoSong().Build()));
  m->FilterOn = true;
  m->Clear();
  ExpectEmptySong(*m);
  EXPECT_FALSE(m->FilterOn);
  EXPECT_EQ(m->Title.Length, 0);
  EXPECT_EQ(m->ChannelCount, 4);
  EXPECT_EQ(m->PatternCount, 4);
  EXPECT_EQ(m->Samples[7].Number, 7u);
}

TEST(Periods, Lookups) {
  const std::pair<std::uint32_t, std::uint32_t> toNote[] = {{1800, 1}, {1712, 1}, {856, 13}, {113, 48},
                                                            {57, 60},  {56, 60},  {55, 0},   {0, 0}};
  // Periods above the table's largest, such as 1800, give note 1; those too small, such as 55,
  // give 0, meaning no note.
  for (const auto& [period, note] : toNote) EXPECT_EQ(TMiniMOD::PeriodToNote(period), note) << period;
  struct {
    std::uint32_t note, finetune, period;
  } const toPeriod[] = {{13, 0, 856}, {13, 8, 907}, {13, 16, 856}, {1, 0, 1712}, {60, 0, 0},  {0, 5, 0},
                        {49, 0, 107}, {59, 0, 60},  {1, 8, 1814},  {48, 7, 108}, {59, 7, 57}, {37, 15, 216}};
  // The two lookups are not exact inverses at the top: periods 57 and 56 give note 60, yet note 60
  // gives period 0. Finetune 16 is outside the sixteen rows and yields the same period as row 0.
  for (const auto& c : toPeriod)
    EXPECT_EQ(TMiniMOD::NoteToPeriod(c.note, c.finetune), c.period) << c.note << "/" << c.finetune;
  // C-1 of every finetune row.
  const std::uint32_t c1[16] = {856, 850, 844, 838, 832, 826, 820, 814, 907, 900, 894, 887, 881, 875, 868, 862};
  // Finetune is a signed four-bit value: rows 0 to 7 raise the pitch, and rows 8 to 15 stand for
  // -8 to -1. That is why the period jumps from 814 up to 907 at row 8.
  for (std::uint32_t f = 0; f < 16; ++f) EXPECT_EQ(TMiniMOD::NoteToPeriod(13, f), c1[f]) << f;
  EXPECT_EQ(TMiniMOD::SwapWord(0x1234), 0x3412);
}

}  // namespace
}  // namespace quelm::testing

namespace quelm::testing {
namespace {

// Forgiving loading: the other trackers' signatures and layouts, trailing
// bytes and a missing tail of sample data; what still refuses, and why.
struct ForgivingCase {
  const char* name;
  const char* signature;
  int cellsPerRow;
  int gap;       // bytes written between the signature and the patterns
  int change;    // bytes added (> 0) or cut (< 0) at the end
  int channels;  // 0 when refused
  std::uint64_t trailing, missing;
  TModRefusal refusal;
  bool strictLoads;  // the intro's loader takes the same image
};

// Each image is loaded twice, forgivingly and strictly. An unknown signature is kUnknownFormat
// here, whereas the strict loader takes it for a 15-sample module and reports a size mismatch.
TEST(Loader, ForgivingLoadingTable) {
  const ForgivingCase cases[] = {
      {"NSMS", "NSMS", 4, 0, 0, 4, 0, 0, TModRefusal::kNone, false},
      {"FEST", "FEST", 4, 0, 0, 4, 0, 0, TModRefusal::kNone, false},
      {"LARD", "LARD", 4, 0, 0, 4, 0, 0, TModRefusal::kNone, false},
      {"CD61", "CD61", 6, 0, 0, 6, 0, 0, TModRefusal::kNone, false},
      {"FA06 with its four spare bytes", "FA06", 6, 4, 0, 6, 0, 0, TModRefusal::kNone, false},
      {"FA08", "FA08", 8, 4, 0, 8, 0, 0, TModRefusal::kNone, false},
      {"TDZ1", "TDZ1", 1, 0, 0, 1, 0, 0, TModRefusal::kNone, true},
      {"9 trailing bytes", "M.K.", 4, 0, 9, 4, 9, 0, TModRefusal::kNone, false},
      {"short last sample", "M.K.", 4, 0, -6, 4, 0, 6, TModRefusal::kNone, false},
      {"patterns cut", "M.K.", 4, 0, -40, 0, 0, 0, TModRefusal::kTooShort, false},
      {"unknown signature", "ABCD", 4, 0, 0, 0, 0, 0, TModRefusal::kUnknownFormat, false},
  };
  for (const ForgivingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModWriter w(c.cellsPerRow, 1, c.signature);
    w.Sample(1) = SquareSample(16, 8, 50);
    w.Put(0, 0, 1, 428, 1);
    std::vector<std::uint8_t> image = w.Build();
    // 1084 is the first byte after the signature. A loader that did not skip the spare bytes would
    // read four zeros as the first cell, and the note check below would fail.
    image.insert(image.begin() + 1084, static_cast<std::size_t>(c.gap), 0);
    if (c.change > 0) image.insert(image.end(), static_cast<std::size_t>(c.change), 0x55);
    // A cut of 40 bytes reaches into the pattern, since the sample holds 16.
    if (c.change < 0) image.resize(image.size() - static_cast<std::size_t>(-c.change));
    auto m = std::make_unique<TMiniMOD>();
    // Strict loading is the default, so this must be set before LoadModule.
    m->StrictLoad = false;
    const bool loaded = m->LoadModule(image);
    EXPECT_EQ(loaded, c.channels != 0) << m->DescribeRefusal();
    EXPECT_EQ(m->LastRefusal, c.refusal);
    if (!loaded) {
      ExpectEmptySong(*m);
      continue;
    }
    EXPECT_EQ(m->ChannelCount, c.channels);
    EXPECT_EQ(m->TrailingBytes, c.trailing);
    EXPECT_EQ(m->MissingSampleBytes, c.missing);
    EXPECT_EQ(m->Patterns[0][0].Note, 25);  // the cell sits where the layout puts it
    EXPECT_EQ(m->Patterns[0][0].Sample, 1);
    // The same image under the strict rule: refused whenever it was forgiven.
    auto strict = std::make_unique<TMiniMOD>();
    EXPECT_EQ(strict->LoadModule(image), c.strictLoads);
  }
}

// The image is written as two four-channel patterns, which gives the byte order of the paired
// form. Read as plain eight-channel rows, row 3, channel 2 of the first half (cell 13) would turn
// up as channel 6 of row 1.
TEST(Loader, Flt8StoresEachPatternAsTwoFourChannelHalves) {
  // Pattern 0 of eight channels: channels 1-4 of its 64 rows, then 5-8.
  ModWriter halves(4, 2, "FLT8");
  halves.orders = {};
  halves.songLength = 1;  // order 0 names pattern 0, both halves
  halves.Sample(1) = SquareSample(16, 8, 50);
  halves.Put(0, 3, 2, 428, 1);  // first half: channel 2
  halves.Put(1, 5, 4, 214, 1);  // second half: channel 4 of it, channel 8 of the song
  auto m = std::make_unique<TMiniMOD>();
  m->StrictLoad = false;
  ASSERT_TRUE(m->LoadModule(halves.Build())) << m->DescribeRefusal();
  EXPECT_EQ(m->ChannelCount, 8);
  EXPECT_TRUE(m->PairedPatterns);
  // Two stored halves count as one pattern.
  EXPECT_EQ(m->PatternCount, 1);
  EXPECT_EQ(m->Patterns[0][3 * kModMaxChannels + 1].Note, 25);
  // Channel 4 of the second half becomes channel 8, index 7. Period 214 is an octave above 428, so
  // the note is 25 + 12 = 37.
  EXPECT_EQ(m->Patterns[0][5 * kModMaxChannels + 7].Note, 37);
}

TEST(Loader, RefusalsNameTheirCause) {
  // PowerPacker's encrypted form is not unpacked; its plain form is, and
  // what fails there names the stream's fault.
  std::vector<std::uint8_t> packed = {'P', 'X', '2', '0'};
  packed.resize(3000, 1);
  auto m = std::make_unique<TMiniMOD>();
  m->StrictLoad = false;
  EXPECT_FALSE(m->LoadModule(packed));
  EXPECT_EQ(m->DescribeRefusal(), "PowerPacker-compressed file: unpack it first");
  // The same bytes now carry the plain form's mark, so unpacking is tried and fails on the filler.
  packed[1] = 'P';
  EXPECT_FALSE(m->LoadModule(packed));
  EXPECT_EQ(m->DescribeRefusal(), "PowerPacker file: packed data ends before the image is complete");
  std::vector<std::uint8_t> cut = ModWriter(4, 1).Build();
  cut.resize(1500);
  EXPECT_FALSE(m->LoadModule(cut));
  EXPECT_EQ(m->DescribeRefusal(), "file is too short: its layout needs 2108 bytes, the file has 1500");
}

}  // namespace
}  // namespace quelm::testing

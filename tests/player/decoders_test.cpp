// The forms that forgiving loading unpacks before or while it reads a module:
// PowerPacker files, ProTracker 3.6's IFF form and ModPlug's delta-packed
// samples. Each decoder: a fixture made by its writer loads as the plain
// image does, and broken files are refused with their reason.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <sstream>
#include <string>

#include "container_writer.h"
#include "engine/delta_samples.h"
#include "engine/minimod.h"
#include "engine/powerpacker.h"
#include "engine/protracker_iff.h"
#include "fixture_modules.h"
#include "peer_settings.h"
#include "player_test_util.h"

namespace quelm::testing {
namespace {

namespace fs = std::filesystem;

// The result of LoadModule is dropped, so a refused file still comes back as an object. Callers
// have to look at Loaded, LastRefusal or DescribeRefusal. StrictLoad has to be cleared before the
// load, since a module with its default setting refuses the forms tested here.
std::unique_ptr<TMiniMOD> LoadForgiving(const std::vector<std::uint8_t>& file) {
  auto m = std::make_unique<TMiniMOD>();
  m->StrictLoad = false;
  m->LoadModule(file);
  return m;
}

// Same song: header fields, every stored cell and every sample value.
void ExpectSameSong(const TMiniMOD& a, const TMiniMOD& b) {
  // A failed ASSERT leaves only this helper, not the test that called it. With either song not
  // loaded, the comparisons below would mean nothing.
  ASSERT_TRUE(a.Loaded && b.Loaded);
  EXPECT_EQ(a.ChannelCount, b.ChannelCount);
  EXPECT_EQ(a.PatternCount, b.PatternCount);
  EXPECT_EQ(a.SongLength, b.SongLength);
  EXPECT_EQ(a.Orders, b.Orders);
  for (std::size_t p = 0; p < a.Patterns.size(); ++p) {
    // The sizes are settled first, because the loop below indexes both patterns by the cell count
    // of the first.
    ASSERT_EQ(a.Patterns[p].size(), b.Patterns[p].size()) << p;
    for (std::size_t c = 0; c < a.Patterns[p].size(); ++c) {
      const TModCell &x = a.Patterns[p][c], &y = b.Patterns[p][c];
      // This stops at the first differing cell and names it as pattern/cell. Two songs shifted
      // against each other would otherwise print a failure for nearly each cell.
      ASSERT_TRUE(x.Note == y.Note && x.Sample == y.Sample && x.Effect == y.Effect && x.Param == y.Param)
          << p << "/" << c;
    }
  }
  // Sample slots count from 1, so slot 0 is left out of the comparison.
  for (std::size_t i = 1; i <= kModMaxSamples; ++i) EXPECT_EQ(a.SampleData[i], b.SampleData[i]) << i;
}

// A linear congruential generator that wraps in 32 bits, so a seed gives the same bytes on each
// platform. The top byte is taken because the low bits of such a generator repeat after short
// periods. With seed 5 the first state is 1,022,226,848, whose top byte is 60.
std::vector<std::uint8_t> Bytes(std::uint32_t count, std::uint32_t seed) {
  std::vector<std::uint8_t> out(count);
  for (auto& b : out) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  return out;
}

TEST(PowerPacker, UnpacksWhatItsPackerPacked) {
  const std::vector<std::uint8_t> demo = DemoSong().Build();
  // Four kinds of input: a real module, a single byte with nothing before it to copy, one long run
  // that is almost wholly copies, and noise that offers few repeats and so leans on literals.
  const std::vector<std::vector<std::uint8_t>> images = {demo, {42}, std::vector<std::uint8_t>(3000, 7), Bytes(777, 5)};
  // The second set of widths leaves a copy only a few bits for its offset, so the packer has to
  // work with very near matches or fall back on literals.
  for (const auto& widths : {std::array<std::uint8_t, 4>{9, 10, 12, 13}, std::array<std::uint8_t, 4>{1, 2, 3, 4}}) {
    for (const auto& image : images) {
      SCOPED_TRACE(::testing::Message() << image.size() << " bytes, widths " << int{widths[0]});
      const TModUnpacked out = UnpackPowerPacker(PowerPack(image, widths));
      EXPECT_EQ(out.Error, "");
      EXPECT_EQ(out.Image, image);
    }
  }
  // Loaded forgivingly, the packed song is the plain one; the intro's loader refuses it.
  const std::vector<std::uint8_t> packed = PowerPack(demo);
  // Shows that the packer really found repeats. A file of literals alone would unpack correctly
  // too, but would leave the copy path untested with this song.
  ASSERT_LT(packed.size(), demo.size() / 2);
  std::ostringstream log;
  // A second, independent unpacker reads the same file. A misreading of the format shared by the
  // test's packer and UnpackPowerPacker would pass the round trip above, but not this.
  EXPECT_EQ(openmpt::module(packed, log).get_duration_seconds(), openmpt::module(demo, log).get_duration_seconds())
      << "the peer unpacks the packer's file as well";
  const auto m = LoadForgiving(packed);
  ExpectSameSong(*m, *LoadForgiving(demo));
  EXPECT_EQ(m->Container, TModContainer::kPowerPacker);
  EXPECT_EQ(m->DescribeFormat(), "PowerPacker-packed ProTracker M.K., 4 channels");
  // StrictLoad is left at its default here, which is the only difference from LoadForgiving.
  auto strict = std::make_unique<TMiniMOD>();
  EXPECT_FALSE(strict->LoadModule(packed));
}

// One row of the refusal tables of both container formats. The name goes into the failure trace,
// and the reason is searched for as a substring, so a row can pin the telling words and numbers
// without the whole sentence.
struct BrokenCase {
  const char* name;
  std::vector<std::uint8_t> file;
  const char* reason;  // part of the refusal
};

TEST(PowerPacker, BrokenFilesAreRefusedWithTheirReason) {
  const std::array<std::uint8_t, 4> widths = {9, 10, 12, 13};
  const std::vector<std::uint8_t> good = PowerPack(DemoSong().Build());
  // Works on a copy, so the cases don't affect each other. Bytes 0 to 3 hold the magic, 4 to 7 the
  // offset widths, and the stream starts at 8. The last four bytes are the unpacked length, high
  // byte first, and the count of bits to skip. Setting the byte at size - 4 to 0xFF thus claims at
  // least 16,711,680 bytes.
  auto patched = [&](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> f = good;
    f[at] = value;
    return f;
  };
  // The stream is read from its end towards its start, so the bytes right after the eight-byte
  // header are the last to be needed. Erasing there keeps the trailer in place, and the unpacker
  // runs dry only near the end of its work.
  auto withoutStreamBytes = [&](std::size_t count) {  // the last ones read
    std::vector<std::uint8_t> f = good;
    f.erase(f.begin() + 8, f.begin() + 8 + static_cast<std::ptrdiff_t>(count));
    return f;
  };
  PackedBits earlyReference;  // a copy from bytes not written yet
  // The 1 says that no literals come first, the two-bit code 0 picks the first width, 9 bits, and
  // the offset is 0. Even the nearest offset has nothing to point at, because the image is filled
  // from its end and no byte is there yet.
  earlyReference.Put(1, 1);
  earlyReference.Put(0, 2);
  earlyReference.Put(0, 9);
  PackedBits longRun;  // two literals for a one-byte image
  // A 0 bit announces literals and the two-bit count is stored less one, so 1 stands for two
  // bytes. The second literal has no room in an image of one byte.
  longRun.Put(0, 1);
  longRun.Put(1, 2);
  longRun.Put(0xAB, 8);
  longRun.Put(0xCD, 8);
  PackedBits longCopy;  // one literal, then a copy of three for the two bytes left
  // The literal fills the last of three bytes. Code 1 then means a copy of three with the second
  // width, 10 bits, and offset 0 names the byte just written. The reference itself is valid, so
  // only the length can be the reason for the refusal.
  longCopy.Put(0, 1);
  longCopy.Put(0, 2);
  longCopy.Put(0xAB, 8);
  longCopy.Put(1, 2);
  longCopy.Put(0, 10);
  const BrokenCase cases[] = {
      {"magic only", {'P', 'P', '2', '0'}, "cut short"},
      {"no stream", {'P', 'P', '2', '0', 9, 10, 11, 12, 0, 0}, "cut short"},
      {"offset width 0", patched(5, 0), "offset width 0"},
      {"offset width 17", patched(7, 17), "offset width 17"},
      {"length 0", PowerPackerFile(widths, longRun, 0), "unpacked length is 0"},
      {"length beyond what the data holds", patched(good.size() - 4, 0xFF), "more than"},
      {"skips more than a word", patched(good.size() - 1, 33), "skips 33 bits"},
      {"skips past the stream", PowerPackerFile(widths, longRun, 1, 32), "ends before"},
      {"copy of bytes not written yet", PowerPackerFile(widths, earlyReference, 100), "points past the end"},
      {"literal run longer than the image", PowerPackerFile(widths, longRun, 1), "literal run passes the start"},
      {"copy longer than what is left", PowerPackerFile(widths, longCopy, 3), "back-reference passes the start"},
      {"stream short by a byte", withoutStreamBytes(1), "ends before"},
      {"stream short by 100 bytes", withoutStreamBytes(100), "ends before"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TModUnpacked out = UnpackPowerPacker(c.file);
    EXPECT_NE(out.Error.find(c.reason), std::string::npos) << out.Error;
    // No partly unpacked image may come out beside an error, even when the fault shows only after
    // many bytes were written.
    EXPECT_TRUE(out.Image.empty());
    const auto m = LoadForgiving(c.file);
    EXPECT_FALSE(m->Loaded);
    EXPECT_EQ(m->LastRefusal, TModRefusal::kBadContainer);
    // The loader has to hand on the decoder's reason word for word behind the name of the form.
    // The exact comparison catches a reason that was replaced or shortened on the way.
    EXPECT_EQ(m->DescribeRefusal(), "PowerPacker file: " + out.Error);
  }
}

// The IFF form's FORM size made to fit the file again after a change.
std::vector<std::uint8_t> FitForm(std::vector<std::uint8_t> file) {
  // The FORM size counts what follows its own tag and size field, hence the 8 taken off. The file
  // needs at least those eight bytes, or the subtraction wraps. A file cut to 12 bytes gets size
  // 4.
  const auto size = static_cast<std::uint32_t>(file.size() - 8);
  // Writes the size big-endian, as IFF has it: the shifts go 24, 16, 8, 0 over bytes 4 to 7.
  for (int i = 0; i < 4; ++i) file[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  return file;
}

// Overwrites only the size field, four bytes into the chunk. The chunk's data and the FORM size
// stay as they were, so the claim and the contents can disagree.
void SetChunkSize(std::vector<std::uint8_t>& file, std::size_t chunk, std::uint32_t size) {
  for (int i = 0; i < 4; ++i)
    file[chunk + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
}

// Where the fixture's chunks start: VERS, INFO, CMNT, PTDT.
constexpr std::size_t kVers = 12, kInfo = 30, kCmnt = 102, kPtdt = 150;

TEST(ProTrackerIff, LoadsTheModuleOfItsPtdtChunk) {
  const std::vector<std::uint8_t> plain = DemoSong().Build();
  const std::vector<std::uint8_t> iff = ProTrackerIff(plain);
  // The byte positions above are fixed numbers. If the writer laid its chunks out differently, the
  // patches and cuts in these tests would hit other bytes, so the last chunk's tag is checked
  // first.
  ASSERT_EQ(std::string(iff.begin() + kPtdt, iff.begin() + kPtdt + 4), "PTDT");
  std::ostringstream log;
  EXPECT_EQ(openmpt::module(iff, log).get_duration_seconds(), openmpt::module(plain, log).get_duration_seconds())
      << "the peer reads the writer's file as well";
  auto smallPtdt = iff;  // its size wrong, as in files with samples past 64 KiB
  // Size 8 covers no more than the chunk's own header. The song still has to load whole, so the
  // module's extent can't be taken from this field.
  SetChunkSize(smallPtdt, kPtdt, 8);
  for (const auto& file : {iff, smallPtdt}) {
    const auto m = LoadForgiving(file);
    ExpectSameSong(*m, *LoadForgiving(plain));
    EXPECT_EQ(m->Container, TModContainer::kProTrackerIff);
    EXPECT_EQ(m->TrailingBytes, 0u);
    EXPECT_EQ(m->DescribeFormat(), "ProTracker 3.6 IFF: ProTracker M.K., 4 channels");
  }
  auto strict = std::make_unique<TMiniMOD>();
  EXPECT_FALSE(strict->LoadModule(iff));
}

TEST(ProTrackerIff, BrokenFilesAreRefusedWithTheirReason) {
  const std::vector<std::uint8_t> good = ProTrackerIff(DemoSong().Build());
  // Keeps the FORM size of the whole file, so a cut file alone is refused at the outermost check.
  // Passed through FitForm, the same cut agrees with its FORM size and the reader gets as far as
  // the chunks.
  auto cut = [&](std::size_t size) {
    return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
  };
  // The file keeps its length, so the FORM check passes and the refusal has to come from the chunk
  // itself.
  auto sized = [&](std::size_t chunk, std::uint32_t size) {
    std::vector<std::uint8_t> f = good;
    SetChunkSize(f, chunk, size);
    return f;
  };
  // The byte numbers in the reasons are the chunk positions from above. 0xFFFFFF00 has to be taken
  // as unsigned: as a signed number it would be -256 and lead backwards. 1083 is one byte less
  // than a module's header: 20 for the title, 31 times 30 for the samples, 130 for length, restart
  // and orders, and 4 for the tag make 1084.
  const BrokenCase cases[] = {
      {"cut after FORM", cut(12), "cut short: its FORM holds"},
      {"cut in the VERS header", cut(kVers + 5), "cut short"},
      {"cut in INFO", cut(kInfo + 20), "cut short"},
      {"cut in the PTDT header", cut(kPtdt + 6), "cut short"},
      {"cut in the module", cut(kPtdt + 8 + 1500), "cut short"},
      {"no chunks", FitForm(cut(12)), "no PTDT chunk: the file ends at byte 12"},
      {"ends in a chunk header", FitForm(cut(kPtdt + 6)), "no PTDT chunk: the file ends inside a chunk header"},
      {"INFO smaller than its header", sized(kInfo, 7), "chunk INFO at byte 30 gives size 7"},
      {"CMNT past the end", sized(kCmnt, 0xFFFFFF00u), "chunk CMNT at byte 102 runs past the end"},
      {"no module in PTDT", FitForm(cut(kPtdt + 8 + 1083)), "PTDT chunk holds 1083 bytes"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TModUnpacked out = ExtractProTrackerIff(c.file);
    EXPECT_NE(out.Error.find(c.reason), std::string::npos) << out.Error;
    const auto m = LoadForgiving(c.file);
    EXPECT_FALSE(m->Loaded);
    EXPECT_EQ(m->DescribeRefusal(), "ProTracker 3.6 IFF file: " + out.Error);
  }
  // A whole PTDT whose module lacks its patterns: the module loader's refusal, named.
  const auto m = LoadForgiving(FitForm(cut(kPtdt + 8 + 1084 + 100)));
  EXPECT_EQ(m->LastRefusal, TModRefusal::kTooShort);
  // Searching backwards from position 0 can match only at the very start, so this is a test for a
  // prefix.
  EXPECT_EQ(m->DescribeRefusal().rfind("ProTracker 3.6 IFF file: the module inside: file is too short", 0), 0u)
      << m->DescribeRefusal();
}

TEST(ProTrackerIff, CutShortFilesFromLibxmpAreRefused) {
  const fs::path dir = ModulesDir().parent_path() / "malformed";
  // These samples are kept outside the code, so a checkout without them skips the test and doesn't
  // fail it.
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no " << dir;
  for (const char* name : {"load_pt3_ptdt_leak.pt36", "load_pt3_truncated.pt36", "load_pt3_truncated2.pt36"}) {
    SCOPED_TRACE(name);
    const auto m = LoadForgiving(ReadFile(dir / name));
    EXPECT_EQ(m->LastRefusal, TModRefusal::kBadContainer);
    // Only the prefix is pinned: which check stops each of these files is left open.
    EXPECT_EQ(m->DescribeRefusal().rfind("ProTracker 3.6 IFF file: ", 0), 0u) << m->DescribeRefusal();
  }
}

std::vector<float> RenderPeer(const std::vector<std::uint8_t>& file, std::size_t frames) {
  std::ostringstream log;
  openmpt::module mod(file, log);
  UsePeerSettings(mod);
  // The buffers start as zeros. If the song ends early, read fills fewer frames than asked and the
  // rest stays silent.
  std::vector<float> left(frames), right(frames), mono(frames);
  mod.read(44'100, frames, left.data(), right.data());
  // The sum isn't halved, so it can go beyond full scale. The callers only compare two such
  // renderings or look at the signs.
  for (std::size_t i = 0; i < frames; ++i) mono[i] = left[i] + right[i];
  return mono;
}

// A slow triangle, whose steps the delta table holds exactly, then a raw square.
ModWriter DeltaSong() {
  ModWriter w(4, 1);
  w.Sample(1).length = 100;
  // Rises from 0 to 98 over the first 50 values, then falls from 96 to -2, so each step is 2 up or
  // 2 down.
  for (int i = 0; i < 100; ++i) w.Sample(1).data.push_back(static_cast<std::int8_t>(i < 50 ? 2 * i : 196 - 2 * i));
  // The raw sample lies behind the one that gets packed. If decoding took a wrong number of bytes,
  // this sample would start at the wrong place and differ.
  w.Sample(2) = SquareSample(32, 8, 70);
  w.Put(0, 0, 1, Note(25), 1).Put(0, 8, 2, Note(25), 2);
  return w;
}

TEST(DeltaSamples, DecodeIntoTheSampleData) {
  const ModWriter w = DeltaSong();
  const std::vector<std::uint8_t> image = WithDeltaPackedSample(w, 1);
  // A packed sample is 5 bytes of mark, 16 of table and half a byte a value: 71 bytes for 100
  // values, 29 fewer than raw.
  ASSERT_EQ(image.size(), w.Build().size() - 100 + DeltaPackedSize(100));
  const auto m = LoadForgiving(image);
  ASSERT_TRUE(m->Loaded) << m->DescribeRefusal();
  ExpectSameSong(*m, *LoadForgiving(w.Build()));
  EXPECT_EQ(m->DeltaPackedSamples, 1);
  EXPECT_EQ(m->MissingSampleBytes, 0u);
  EXPECT_EQ(m->TrailingBytes, 0u);
  EXPECT_EQ(m->DescribeFormat(), "ProTracker M.K., 4 channels, 1 sample 4-bit delta-packed");
  auto strict = std::make_unique<TMiniMOD>();
  EXPECT_FALSE(strict->LoadModule(image));
  // The floats may be compared exactly: if both files decode to the same values, the same renderer
  // gets the same input.
  EXPECT_EQ(RenderPeer(image, 44'100), RenderPeer(w.Build(), 44'100)) << "the peer decodes the form alike";

  // Low nibble first; sums wrap in 8 bits.
  std::vector<std::uint8_t> stored = {'A', 'D', 'P', 'C', 'M', 0, 100, 0x9C, 1};
  // Five bytes of mark and a table of 16 deltas make 21, with the unused entries at 0.
  stored.resize(21, 0);
  // The nibbles in order are 1, 1, 2, 3, 1, standing for +100, +100, +156, +1, +100. The third sum
  // is 200 + 156 = 356, which wraps to 100. The high half of the last byte is left over.
  stored.insert(stored.end(), {0x11, 0x32, 0x21});
  std::array<std::uint8_t, 5> values{};
  EXPECT_EQ(DecodeDeltaPacked(stored, values), 24u);  // 5 values take 3 bytes, the last half used
  EXPECT_EQ(values, (std::array<std::uint8_t, 5>{100, 200, 100, 101, 201}));
}

TEST(DeltaSamples, CutShortTheyLoadWithTheirTailSilent) {
  const ModWriter w = DeltaSong();
  const std::vector<std::uint8_t> full = WithDeltaPackedSample(w, 1);
  // The header's 1,084 bytes and one pattern of 64 rows, 4 channels and 4 bytes a cell.
  const std::size_t sampleAt = 1084 + 1024;
  struct {
    std::size_t kept;  // bytes of the stored sample left
    std::uint32_t decoded;
  } const cases[] = {{13, 0}, {21, 0}, {31, 20}, {70, 98}};
  // With 13 bytes the delta table itself is cut, and with 21 it is whole but no value follows. 31
  // bytes leave ten of data, so 20 values; 70 leave 49, so 98.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    std::vector<std::uint8_t> image(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(sampleAt + c.kept));
    const auto m = LoadForgiving(image);
    ASSERT_TRUE(m->Loaded) << m->DescribeRefusal();
    // Counts stored bytes, not decoded values. The second sample's 32 bytes follow the cut and are
    // missing too: 31 bytes kept gives 71 + 32 - 31 = 72.
    EXPECT_EQ(m->MissingSampleBytes, DeltaPackedSize(100) + 32 - c.kept);
    const std::vector<std::int32_t>& data = m->SampleData[1];
    // The data starts at index 1, and 8-bit values are held scaled by 256: value 49 of the
    // triangle, 98, becomes 25,088.
    for (std::uint32_t i = 0; i < 100; ++i) EXPECT_EQ(data[i + 1], i < c.decoded ? w.samples[0].data[i] * 256 : 0) << i;
  }
}

// Zero crossings per frame of the first 10 s, mono: about 0.5 for noise, far
// lower for music.
double CrossingRate(const std::vector<float>& mono) {
  std::size_t crossings = 0;
  // A zero counts as not negative, so silence gives no crossings. The input must not be empty, or
  // the division below is 0 by 0.
  for (std::size_t i = 1; i < mono.size(); ++i) crossings += (mono[i - 1] < 0) != (mono[i] < 0);
  return static_cast<double>(crossings) / static_cast<double>(mono.size());
}

std::vector<float> RenderOwn(TMiniMOD& m, std::size_t frames) {
  m.ResetReplay();
  std::vector<std::uint8_t> block(m.BufferBytes);
  std::vector<float> mono;
  // Whole blocks are rendered, so the result can be somewhat longer than asked.
  while (mono.size() < frames) {
    m.RenderBuffer(block);
    for (std::size_t i = 0; i + 3 < block.size(); i += 4) {
      // Reads four bytes a frame, little-endian, left before right. The joined bytes are an int
      // from 0 to 65,535, and the cast brings back the sign: 0xFF, 0xFF becomes -1.
      const auto l = static_cast<std::int16_t>(block[i] | (block[i + 1] << 8));
      const auto r = static_cast<std::int16_t>(block[i + 2] | (block[i + 3] << 8));
      mono.push_back(static_cast<float>(l + r));
    }
  }
  return mono;
}

TEST(RealContainers, PowerPackerAndDeltaPackedModulesPlayAsThePeerDoes) {
  const fs::path dir = ModulesDir();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no modules folder at " << dir;
  struct {
    const char* name;
    const char* format;
  } const files[] = {{"mod.loving_is_easy.pp", "PowerPacker-packed ProTracker M.K., 4 channels"},
                     {"fairli.mod", "ProTracker M.K., 4 channels, 7 samples 4-bit delta-packed"}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::vector<std::uint8_t> file = ReadFile(dir / f.name);
    const auto m = LoadForgiving(file);
    ASSERT_TRUE(m->Loaded) << m->DescribeRefusal();
    EXPECT_EQ(m->DescribeFormat(), f.format);
    EXPECT_EQ(m->MissingSampleBytes, 0u);
    EXPECT_EQ(m->TrailingBytes, 0u);
    const double own = CrossingRate(RenderOwn(*m, 441'000));
    const double peer = CrossingRate(RenderPeer(file, 441'000));
    // A sample unpacked wrongly sounds like noise, which would push the rate towards 0.5.
    EXPECT_LT(own, 0.15);
    // Rates are compared and not frames, so the two mixers needn't agree value for value. The
    // tolerance is relative: a peer rate of 0.05 allows 0.04 to 0.06.
    EXPECT_NEAR(own, peer, 0.2 * peer);
  }
}

}  // namespace
}  // namespace quelm::testing

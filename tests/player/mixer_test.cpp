// The mixer: tick boundaries across blocks, gains, bounds and loops, the
// output formats and the filter. Voices are set up by hand where the replay
// is not the point.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/cpu_features.h"
#include "fixture_modules.h"
#include "player_test_util.h"

namespace quelm::testing {
namespace {

// Positions and steps are fixed point with 16 fraction bits; position >> 16 is the index into
// Data.
constexpr std::uint32_t kOne = 65536;  // one sample value per frame

// A player with four silent channels and no replay tick due for a long while.
std::unique_ptr<TMiniMOD> BarePlayer() {
  // The long tick count keeps RenderBuffer from reaching the replay, so voices set by hand stay as
  // they are. ChannelCount matters too: gains are divided by it.
  auto m = std::make_unique<TMiniMOD>();
  m->ChannelCount = 4;
  m->TickSamplesLeft = 1u << 30;
  return m;
}

// The voice keeps a bare pointer into data, so the vector must outlive the rendering. It must also
// hold more than length values, since index length is still played. The position stays at the new
// player's 0 and no loop is set.
TModChannel& Voice(TMiniMOD& m, int c, const std::vector<std::int32_t>& data, std::uint32_t length,
                   std::uint32_t volume = 64, std::uint32_t panning = 0, std::uint32_t step = kOne) {
  TModChannel& ch = m.Channels[static_cast<std::size_t>(c)];
  ch.Active = true;
  ch.Volume = volume;
  ch.Panning = panning;
  ch.Step = step;
  ch.Sample.Data = data.data();
  ch.Sample.Length = length;
  return ch;
}

// LoopEnd is stored, not worked out by the mixer, so all four fields must be set together and
// agree.
void Loop(TModChannel& ch, std::uint32_t start, std::uint32_t length) {
  ch.Sample.LoopStart = start;
  ch.Sample.LoopLength = length;
  ch.Sample.LoopEnd = start + length;
  ch.Sample.Looped = true;
}

// Fits only 16-bit stereo, where a frame is four bytes: left low, left high, right low, right
// high.
std::int16_t Left16(const std::vector<std::uint8_t>& block, std::size_t frame) {
  return static_cast<std::int16_t>(block[frame * 4] | (block[frame * 4 + 1] << 8));
}

// A constant sample makes the output change only with the volume, and the volume changes on every
// row. At speed 1 a row is one tick, and a tick at tempo 125 is 44,100 x 2.5 / 125 = 882 frames.
// The changes therefore mark the tick boundaries, including those in the second block.
TEST(Mixer, TicksFall882FramesApartAcrossBlocks) {
  ModWriter w(4, 1);
  ModSample dc;
  dc.length = 1000;
  dc.loopStart = 2;  // keeps value 0 (position 0) out of the loop
  dc.loopLength = 998;
  dc.data.assign(1000, 64);
  w.Sample(1) = dc;
  w.Put(0, 0, 1, Note(25), 1, 0xF, 0x01);  // speed 1: a row, and a new volume, every tick
  for (int row = 1; row < 64; ++row) w.Put(0, row, 1, 0, 0, 0xC, static_cast<std::uint8_t>(row % 2 ? 20 : 40));
  auto m = LoadSong(w);
  std::vector<std::uint8_t> block(m->BufferBytes);
  std::vector<std::int16_t> left;
  for (int b = 0; b < 2; ++b) {
    m->RenderBuffer(block);
    for (std::size_t f = 0; f < kModBufferFrames; ++f) left.push_back(Left16(block, f));
    // Ten ticks make 8820 frames and the block ends after 8192, which leaves 628.
    if (b == 0) {
      EXPECT_EQ(m->TickSamplesLeft, 628u);  // of the tenth tick, carried into the next block
    }
  }
  std::vector<std::size_t> changes;
  // The comparison starts just past the fifth boundary at 4410, so the first change expected is at
  // 5292.
  for (std::size_t f = 4420; f < left.size(); ++f)
    if (left[f] != left[f - 1]) changes.push_back(f);
  ASSERT_FALSE(changes.empty());
  for (std::size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(changes[i], 4410 + 882 * (i + 1)) << i;
  // The subtracted 1 leaves out a boundary that would fall exactly on the end of the second block,
  // where no frame is left to show it.
  EXPECT_EQ(changes.size(), (2 * kModBufferFrames - 4410 - 1) / 882);
}

// A sample value of 1 makes the mix buffers show the gains themselves. The numbers follow volume x
// (64 - panning / 4) / 4 on the left and volume x (panning / 4) / 4 on the right, rounded down:
// 10/100 gives 10 x 39 / 4 = 97 and 10 x 25 / 4 = 62. Surround negates the right side.
TEST(Mixer, Gains) {
  struct {
    std::uint32_t volume, panning;
    bool surround;
    std::int32_t left, right;
  } const cases[] = {{64, 0, false, 1024, 0},    {64, 255, false, 16, 1008}, {32, 0, false, 512, 0},
                     {32, 255, false, 8, 504},   {64, 128, false, 512, 512}, {64, 256, false, 0, 1024},
                     {64, 0, true, 1024, -1024}, {10, 100, false, 97, 62}};
  const std::vector<std::int32_t> one(200, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.volume << "/" << c.panning << (c.surround ? " surround" : ""));
    auto m = BarePlayer();
    Voice(*m, 1, one, 100, c.volume, c.panning).Surround = c.surround;
    m->MixChannel(1, 0, 1);
    EXPECT_EQ(m->MixLeft[0], c.left);
    EXPECT_EQ(m->MixRight[0], c.right);
  }
}

TEST(Mixer, RunsReadTheValueUnderEachFramesPosition) {
  // The runs take eight frames at a time where they can, by steps of at
  // most one value and by longer ones, each side alone or both: every frame
  // must still read data[position >> 16] and stop where the run ends, on
  // every route the processor allows.
  std::vector<std::int32_t> data(4096);
  // Neighbouring values differ widely, so a read one position off cannot pass unnoticed. The
  // farthest read, 63 values a frame for 36 frames from index 17, is 2285 and stays inside the
  // 4096.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::int32_t>((i * 7919) % 2001) - 1000;
  const std::uint32_t steps[] = {1, 0x4000, 0xB3C5, 0xFFFF, 0x10000, 0x10001, 0x2A000, 0x3F0000};
  // The last start sits just below a whole position: with step 1, frame 0 reads index 17 and frame
  // 1 already reads index 18.
  const std::uint64_t starts[] = {0, 0x8000, (17ull << 16) + 0xFFFF};
  const std::pair<std::int32_t, std::int32_t> gains[] = {{3, 0}, {0, -5}, {7, 11}, {0, 0}};
  for (const VectorLevel level : SupportedVectorLevels()) {
    // Holds the chosen route for the loops below, so it has to live until they finish.
    const ScopedVectorLevel route(level);
    for (const std::uint32_t step : steps)
      for (const std::uint64_t start : starts)
        for (const auto& [gl, gr] : gains)
          for (std::uint32_t count = 1; count <= 37; count += 4) {
            SCOPED_TRACE(::testing::Message() << VectorLevelName(level) << " step " << step << " start " << start
                                              << " gains " << gl << "/" << gr << " count " << count);
            // The nonzero start values show that a run adds to the buffers instead of overwriting
            // them. The buffers are longer than the largest count, so a write past the run's end
            // shows as well.
            std::vector<std::int32_t> left(40, 1), right(40, 2);
            const std::uint64_t end =
                TMiniMOD::MixRun(data.data(), count, gl, gr, start, step, left.data(), right.data());
            EXPECT_EQ(end, start + std::uint64_t{step} * count);
            for (std::uint32_t i = 0; i < 40; ++i) {
              const std::int32_t s = i < count ? data[(start + std::uint64_t{step} * i) >> 16] : 0;
              ASSERT_EQ(left[i], 1 + s * gl) << i;
              ASSERT_EQ(right[i], 2 + s * gr) << i;
            }
          }
  }
}

// Two kinds of silence: a voice that cannot move is ended, while one at volume 0 keeps its place
// so that a later volume change resumes at the right spot.
TEST(Mixer, SilentAndStoppedVoices) {
  const std::vector<std::int32_t> data(300, 1000);
  auto m = BarePlayer();
  TModChannel& still = Voice(*m, 1, data, 100, 64, 0, 0);
  m->MixChannel(1, 0, 10);
  EXPECT_FALSE(still.Active);  // step 0 switches the voice off
  TModChannel& quiet = Voice(*m, 2, data, 100, 0);
  m->MixChannel(2, 0, 10);
  EXPECT_EQ(quiet.Sample.Position, 10u * kOne);  // volume 0 adds nothing but moves on
  for (const std::int32_t v : m->MixLeft) ASSERT_EQ(v, 0);
}

// Length 10 plays eleven frames, indices 0 to 10, because index 0 is the extra leading value and
// the last sample lies at index Length. The position stops at 11 although 20 frames were asked
// for.
TEST(Mixer, UnloopedSampleStopsAfterItsLastValue) {
  std::vector<std::int32_t> data(200, 0);
  for (int i = 0; i < 200; ++i) data[static_cast<std::size_t>(i)] = i;
  auto m = BarePlayer();
  TModChannel& ch = Voice(*m, 1, data, 10);
  m->MixChannel(1, 0, 20);
  EXPECT_FALSE(ch.Active);
  EXPECT_EQ(ch.Sample.Position, 11u * kOne);
  for (int f = 0; f < 20; ++f) EXPECT_EQ(m->MixLeft[static_cast<std::size_t>(f)], f <= 10 ? f * 1024 : 0) << f;
}

// LoopEnd itself is still read; the wrap comes only past it. After 8 the position would be 9, and
// 9 - 4 = 5, so the loop repeats 5, 6, 7, 8 and index 4 is heard only on the way in.
TEST(Mixer, LoopedSampleWrapsByTheLoopLength) {
  std::vector<std::int32_t> data(200, 0);
  for (int i = 0; i < 200; ++i) data[static_cast<std::size_t>(i)] = i;
  auto m = BarePlayer();
  TModChannel& ch = Voice(*m, 1, data, 10);
  Loop(ch, 4, 4);
  m->MixChannel(1, 0, 20);
  const int expected[20] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8, 5, 6, 7, 8, 5, 6, 7};
  for (int f = 0; f < 20; ++f) EXPECT_EQ(m->MixLeft[static_cast<std::size_t>(f)] / 1024, expected[f]) << f;
  EXPECT_TRUE(ch.Active);
}

// A position can lie past the loop, or past the sample, before mixing starts. The mixer either
// brings it back or ends the voice, and in both cases it must not read the loud values behind the
// sample.
TEST(Mixer, PositionFarBeyondTheLoopReadsOnlyTheSample) {
  // Values 0..Length are 0; anything read past them would sound.
  std::vector<std::int32_t> data(1001 + 4096, 32767);
  std::fill(data.begin(), data.begin() + 1001, 0);
  struct {
    std::uint32_t position;
    bool playsOn;
  } const cases[] = {{500, true}, {250, true}, {1050, true}, {1100, false}, {5000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    auto m = BarePlayer();
    TModChannel& ch = Voice(*m, 1, data, 1000, 64, 0, 3 * kOne);
    Loop(ch, 100, 100);
    ch.Sample.Position = static_cast<std::uint64_t>(c.position) << 16;
    m->MixChannel(1, 0, kModBufferFrames);
    for (const std::int32_t v : m->MixLeft) ASSERT_EQ(v, 0);
    EXPECT_EQ(ch.Active != 0, c.playsOn);
    if (c.playsOn) {
      // A voice that plays on ends the block at most one step past the loop end at 200.
      EXPECT_LE(ch.Sample.Position, (200u << 16) + 3 * kOne);
    }
  }
}

// When a step overshoots by more than the loop, the remainder is taken from the loop start: 15
// gives 6 + (15 - 6) % 4 = 7, and 14 gives 6 + 8 % 4 = 6. Index 10, the loop end, is read only
// when the first pass lands on it.
TEST(Mixer, StepLongerThanTheLoopStaysInTheLoop) {
  // Low output rates give steps of several frames; a short loop at the
  // sample's end must keep sounding, not end the voice.
  std::vector<std::int32_t> data(200, 0);
  for (int i = 0; i < 200; ++i) data[static_cast<std::size_t>(i)] = i;
  auto m = BarePlayer();
  TModChannel& ch = Voice(*m, 1, data, 10, 64, 0, 5 * kOne);
  Loop(ch, 6, 4);
  m->MixChannel(1, 0, 11);
  const int expected[11] = {0, 5, 10, 7, 8, 9, 6, 7, 8, 9, 6};  // positions 15, 20, 25, 30 ... folded into 6..9
  for (int f = 0; f < 11; ++f) EXPECT_EQ(m->MixLeft[static_cast<std::size_t>(f)] / 1024, expected[f]) << f;
  EXPECT_TRUE(ch.Active);
}

// Index 100,000 shifted left by 16 needs more than 32 bits, so a narrower position would wrap
// early. Six blocks at four values a frame go up to index 196,604, enough to end the unlooped
// voice and to wrap the looped one several times.
TEST(Mixer, SamplesOf65536FramesAndMorePlayWholeAndLoopWhereTheyShould) {
  const std::uint32_t length = 100'000;
  std::vector<std::int32_t> data(length + 128);
  for (std::uint32_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::int32_t>(i);
  for (const bool looped : {false, true}) {
    SCOPED_TRACE(looped ? "looped" : "unlooped");
    auto m = BarePlayer();
    m->ChannelCount = 1;  // gain 4096: Left = value x 4096 fits below 2^31 for values < 524,288
    TModChannel& ch = Voice(*m, 1, data, length, 64, 0, 4 * kOne);
    if (looped) Loop(ch, 80'000, 20'000);
    std::vector<std::int64_t> read;
    for (int block = 0; block < 6; ++block) {
      // MixChannel adds to the buffer, so without this the blocks would pile up.
      m->MixLeft.fill(0);
      m->MixChannel(1, 0, kModBufferFrames);
      for (const std::int32_t v : m->MixLeft) read.push_back(v / 4096);
    }
    for (std::size_t f = 0; f < read.size(); ++f) {
      std::int64_t want = static_cast<std::int64_t>(f) * 4;
      if (looped) {
        while (want > 100'000) want -= 20'000;
      } else if (want > 100'000) {
        want = 0;
      }
      ASSERT_EQ(read[f], want) << f;
    }
    EXPECT_EQ(ch.Active != 0, looped);
  }
}

// Four full-scale voices on one side reach exactly full scale: value x 1024 x 4, shifted right by
// 12, is value again. 32512 is 127 x 256, the largest an 8-bit sample can give.
TEST(Mixer, FullScaleDoesNotWrap) {
  for (const std::int32_t value : {-32768, 32512}) {
    const std::vector<std::int32_t> data(100, value);
    auto m = BarePlayer();
    for (int c = 1; c <= 4; ++c) Voice(*m, c, data, 50);
    std::vector<std::uint8_t> block(m->BufferBytes);
    m->RenderBuffer(block);
    EXPECT_EQ(Left16(block, 0), value);
    EXPECT_EQ(Left16(block, 40), value);
    EXPECT_EQ(block[2], 0);
  }
}

// One voice of four gives a quarter of full scale: 32512 x 1024 >> 12 = 8128, or 0x1FC0, stored
// low byte first. Eight-bit output is unsigned around 128: 8128 >> 8 = 31, and 31 + 128 = 159.
TEST(Mixer, OutputFormats) {
  struct {
    bool stereo, bits16;
    std::int32_t value;
    std::vector<std::uint8_t> frame;
  } const cases[] = {
      {true, true, 32512, {0xC0, 0x1F, 0x00, 0x00}},  // 8128 left, 0 right
      {true, false, 32512, {159, 128}},
      {false, true, 32512, {0xE0, 0x0F}},  // (left + right) / 2: 4064
      {false, false, 32512, {143}},
      {true, true, -32768, {0x00, 0xE0, 0x00, 0x00}},  // -8192
      {true, false, -32768, {96, 128}},
      {false, true, -32768, {0x00, 0xF0}},  // -4096
      {false, false, -32768, {112}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stereo << c.bits16 << " " << c.value);
    const std::vector<std::int32_t> data(100, c.value);
    auto m = BarePlayer();
    ASSERT_TRUE(m->SetFormat(44'100, c.stereo, c.bits16));
    Voice(*m, 1, data, 50);
    // BufferBytes depends on the format, so the block is sized after SetFormat.
    std::vector<std::uint8_t> block(m->BufferBytes);
    m->RenderBuffer(block);
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + static_cast<long>(c.frame.size())), c.frame);
  }
}

// The filter gives the mean of a frame and the unfiltered frame before it, so the last frame must
// be kept between blocks. The sample is longer than one block, so the voice sounds to the block's
// end.
TEST(Mixer, FilterCarriesAcrossBlocks) {
  const std::vector<std::int32_t> data(kModBufferFrames + 200, 8192);
  auto m = BarePlayer();
  m->FilterOn = true;
  TModChannel& ch = Voice(*m, 1, data, kModBufferFrames + 100);
  std::vector<std::uint8_t> block(m->BufferBytes);
  m->RenderBuffer(block);
  const std::int16_t full = 8192 * 1024 >> 12;
  EXPECT_EQ(Left16(block, 0), full / 2);  // the filter starts from 0
  EXPECT_EQ(Left16(block, 1), full);
  EXPECT_EQ(Left16(block, kModBufferFrames - 1), full);
  ch.Active = false;
  m->RenderBuffer(block);
  EXPECT_EQ(Left16(block, 0), full / 2);  // half the last frame of the block before
  // Back to 0 after one frame: the filter remembers its input, not its output, which would have
  // left a quarter here.
  EXPECT_EQ(Left16(block, 1), 0);
}

}  // namespace
}  // namespace quelm::testing

// The C interface as an embedder sees it: refusals, defaults that render
// what minimod renders, the song's end and repeats, exact seeks, positions,
// settings and the song's description.
#include <minimod/minimod.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/minimod.h"
#include "engine/song_timeline.h"
#include "engine/sound_options.h"
#include "fixture_modules.h"
#include "player_test_util.h"

namespace {

// Lets unique_ptr end a handle through minimod_close, so a handle is closed on each way out of a
// test, including the early return of a failed ASSERT. unique_ptr skips its deleter for null, so a
// refused open doesn't reach minimod_close by this route.
struct Closer {
  void operator()(minimod* m) const { minimod_close(m); }
};
using Handle = std::unique_ptr<minimod, Closer>;

// Handles, engine renders and timelines have to use the same rate wherever their frames are
// compared, since a row's frame number depends on it.
constexpr int kRate = 44'100;

// Fails the test with the library's reason when opening is refused, but still returns the null
// handle: the ASSERT macros need a void function, so a value-returning helper has to use EXPECT.
// One test passes a temporary image that is gone before the handle is used, so the tests count on
// a handle not needing the caller's bytes after opening.
Handle Open(const std::vector<std::uint8_t>& image, int rate = kRate) {
  char why[256];
  Handle m(minimod_open(image.data(), image.size(), rate, why, sizeof why));
  EXPECT_TRUE(m) << why;
  return m;
}

// Asks for frames of 16-bit stereo, two values each, and cuts the result to the frames really
// given. The size therefore shows where the song ended: asking for 1000 frames past the end still
// returns just the frames up to it.
std::vector<std::int16_t> Render(minimod* m, std::size_t frames) {
  std::vector<std::int16_t> out(frames * 2);
  out.resize(minimod_render(m, out.data(), frames) * 2);
  return out;
}

// What the engine renders as minimod's render command sets it up: by
// default with the listener's sound.
std::vector<std::int16_t> EngineRender(const std::vector<std::uint8_t>& image, std::size_t frames,
                                       const quelm::TModSoundOptions& sound = quelm::kModListenerSound,
                                       quelm::TModReplay replay = quelm::TModReplay::kAuto,
                                       std::uint8_t startOrder = 0) {
  // Sets format, replay rules and sound before loading, then picks the start order before the
  // first block. The two true values ask for stereo and 16 bits, the layout minimod_render gives.
  auto e = std::make_unique<quelm::TMiniMOD>();
  e->SetFormat(kRate, true, true);
  e->Replay = replay;
  e->StrictLoad = false;
  e->SetSoundOptions(sound);
  EXPECT_TRUE(e->LoadModule(image));
  EXPECT_TRUE(e->StartAt(startOrder));
  std::vector<std::uint8_t> block(e->BufferBytes);
  std::vector<std::int16_t> out;
  // The engine delivers whole blocks and plays on past the song's end, so the loop stops by count
  // and drops what is left of the last block.
  while (out.size() < frames * 2) {
    e->RenderBuffer(block);
    // Joins two bytes, low one first, into a signed value: 0x34, 0x12 gives 0x1234, and 0xFF, 0xFF
    // gives 65535, which the cast turns into -1.
    for (std::size_t i = 0; i + 1 < block.size() && out.size() < frames * 2; i += 2)
      out.push_back(static_cast<std::int16_t>(block[i] | (block[i + 1] << 8)));
  }
  return out;
}

TEST(CInterface, RefusesWithAReasonAndNeverCrashes) {
  const std::vector<std::uint8_t> song = quelm::testing::DemoSong().Build();
  std::vector<std::uint8_t> packed = song;
  std::memcpy(packed.data() + 1080, "PX20", 4);
  const std::vector<std::uint8_t> tiny(10, 0xFF);
  struct Case {
    const void* data;
    std::size_t size;
    int rate;
    unsigned flags;
    const char* reason;  // a part of the reason
  } cases[] = {
      {nullptr, 0, kRate, 0, "no data"},
      {song.data(), song.size(), MINIMOD_MIN_SAMPLE_RATE - 1, 0, "sample rate 101 Hz"},
      {song.data(), song.size(), MINIMOD_MAX_SAMPLE_RATE + 1, 0, "outside 102..6710886"},
      {song.data(), song.size(), kRate, 8, "unknown flags"},
      {tiny.data(), tiny.size(), kRate, 0, ""},
      {tiny.data(), 0, kRate, 0, ""},
      {song.data(), song.size() - 100, kRate, MINIMOD_OPEN_STRICT, ""},
  };
  // Each refusal is tried with a roomy reason buffer, a buffer of one byte and none at all. The
  // rates lie one step outside the limits, so the texts name 101 Hz and the range that starts at
  // 102.
  for (const Case& c : cases) {
    // The preset text tells a buffer the library left alone from one it filled with the wrong
    // reason.
    char why[128] = "unchanged";
    EXPECT_EQ(minimod_open_ex(c.data, c.size, c.rate, c.flags, why, sizeof why), nullptr) << c.reason;
    EXPECT_NE(std::string(why), "unchanged");
    EXPECT_NE(std::string(why), "");
    EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << why;
    // One byte has room for the terminator alone. The preset 'x' proves that it is written, so
    // even a cut reason is a valid string.
    char one[1] = {'x'};
    EXPECT_EQ(minimod_open_ex(c.data, c.size, c.rate, c.flags, one, 1), nullptr);
    EXPECT_EQ(one[0], '\0');
    // A caller that doesn't want the reason passes null and size 0; the refusal must not depend on
    // a buffer.
    EXPECT_EQ(minimod_open_ex(c.data, c.size, c.rate, c.flags, nullptr, 0), nullptr);
  }
  // The forgiving default passes over the missing tail that strict loading refuses.
  EXPECT_TRUE(Open(std::vector<std::uint8_t>(song.begin(), song.end() - 100)));
}

// The answers differ by kind: counts and lengths give 0, a position or a seek in seconds gives -1,
// and calls that return a status give the argument error. The text getters must return a real
// string, since STREQ fails on null, while a sample name is null. Total frames is 0 here because
// -1 is the answer for a song that repeats without end.
TEST(CInterface, NullHandleGivesTheDocumentedAnswers) {
  std::int16_t frames[4];
  int value = 7;
  minimod_close(nullptr);
  EXPECT_EQ(minimod_render(nullptr, frames, 2), 0u);
  EXPECT_EQ(minimod_duration(nullptr), 0);
  EXPECT_EQ(minimod_total_frames(nullptr), 0);
  EXPECT_STREQ(minimod_title(nullptr), "");
  EXPECT_STREQ(minimod_format(nullptr), "");
  EXPECT_STREQ(minimod_tracker(nullptr), "");
  EXPECT_STREQ(minimod_replay(nullptr), "");
  EXPECT_EQ(minimod_sample_name(nullptr, 1), nullptr);
  EXPECT_EQ(minimod_channels(nullptr), 0);
  EXPECT_EQ(minimod_position_order(nullptr), -1);
  EXPECT_EQ(minimod_seek_seconds(nullptr, 1), -1);
  EXPECT_EQ(minimod_seek_order(nullptr, 0, 0), MINIMOD_ERROR_ARGUMENT);
  EXPECT_EQ(minimod_set_replay(nullptr, "intro"), MINIMOD_ERROR_ARGUMENT);
  EXPECT_EQ(minimod_set_param(nullptr, MINIMOD_PARAM_REPEAT_COUNT, 0), MINIMOD_ERROR_ARGUMENT);
  EXPECT_EQ(minimod_get_param(nullptr, MINIMOD_PARAM_REPEAT_COUNT, &value), MINIMOD_ERROR_ARGUMENT);
  // A failed get leaves the caller's variable as it was.
  EXPECT_EQ(value, 7);
}

TEST(CInterface, VersionAndNames) {
  // The macro comes from the header these tests are compiled with and the function from the
  // library they are linked to, so a mismatched pair shows up here.
  EXPECT_EQ(minimod_version(), MINIMOD_VERSION_NUMBER);
  EXPECT_EQ(std::string(minimod_version_string()), std::string(QUELM_VERSION) + ".0");
  // The program's --replay names, in its order, the default first.
  for (std::size_t i = 0; i < quelm::kModReplayNames.size(); ++i)
    EXPECT_EQ(minimod_replay_name(static_cast<int>(i)), quelm::kModReplayNames[i].Name);
  EXPECT_STREQ(minimod_replay_name(0), "auto");
  // Null on the first index past the end lets a caller list the names by counting up from 0 until
  // null; a negative index gets the same answer.
  EXPECT_EQ(minimod_replay_name(static_cast<int>(quelm::kModReplayNames.size())), nullptr);
  EXPECT_EQ(minimod_replay_name(-1), nullptr);
  EXPECT_STREQ(minimod_error_string(MINIMOD_ERROR_UNSUPPORTED), "not supported by this version");
  // A code the library doesn't know still gets a printable text, not null.
  EXPECT_STREQ(minimod_error_string(42), "unknown error");
}

TEST(CInterface, DescribesTheSong) {
  quelm::testing::ModWriter w = quelm::testing::DemoSong();
  // Byte 0xE9 is é in Latin-1. The interface hands out UTF-8, where the same letter is the two
  // bytes C3 A9, so the title comes back one byte longer than it is stored.
  w.title = "caf\xE9";
  std::vector<std::uint8_t> image = w.Build();
  // The title takes 20 bytes and each sample record 30, so sample 2's record, which starts with
  // its name, is at byte 50. Six bytes are copied without a terminator; the rest of the name field
  // stays as the writer left it. The last byte, 0xFF, must come back as C3 BF.
  std::memcpy(image.data() + 20 + 30, "sine \xFF", 6);  // sample 2's name
  const auto m = Open(image);
  EXPECT_STREQ(minimod_title(m.get()), "caf\xC3\xA9");
  EXPECT_STREQ(minimod_format(m.get()), "ProTracker M.K., 4 channels");
  EXPECT_STREQ(minimod_tracker(m.get()), "ProTracker");
  EXPECT_EQ(minimod_channels(m.get()), 4);
  EXPECT_EQ(minimod_samples(m.get()), 31);
  EXPECT_EQ(minimod_patterns(m.get()), 4);
  EXPECT_EQ(minimod_orders(m.get()), 6);
  EXPECT_EQ(minimod_sample_rate(m.get()), kRate);
  EXPECT_STREQ(minimod_sample_name(m.get(), 2), "sine \xC3\xBF");
  EXPECT_STREQ(minimod_sample_name(m.get(), 31), "");
  // Samples are numbered from 1, as trackers show them, so with 31 samples both 0 and 32 are out
  // of range and give null.
  EXPECT_EQ(minimod_sample_name(m.get(), 0), nullptr);
  EXPECT_EQ(minimod_sample_name(m.get(), 32), nullptr);
  EXPECT_STREQ(minimod_replay(m.get()), "auto");
  EXPECT_STREQ(minimod_signature(m.get()), "M.K.");
  EXPECT_EQ(minimod_restart_order(m.get()), 1);
  EXPECT_EQ(minimod_order_pattern(m.get(), 4), 1);
  // Orders count from 0, unlike samples and channels: with six orders, 5 is the last and 6 already
  // gives -1.
  EXPECT_EQ(minimod_order_pattern(m.get(), 6), -1);
  // Channels count from 1, and panning runs from 0 for the left edge to 255 for the right. Channel
  // 5 of a four-channel song gives -1, which can't be mistaken for a panning value.
  EXPECT_EQ(minimod_channel_panning(m.get(), 1), 0);
  EXPECT_EQ(minimod_channel_panning(m.get(), 2), 255);
  EXPECT_EQ(minimod_channel_panning(m.get(), 5), -1);
  EXPECT_EQ(minimod_song_ends(m.get()), 1);
  // Warnings are read by counting up from 0 until null, so null at 0 means that loading had
  // nothing to report.
  EXPECT_EQ(minimod_warning(m.get(), 0), nullptr);
  minimod_sample_info info{};
  // ASSERT, because the checks below read the struct this call fills in.
  ASSERT_EQ(minimod_get_sample_info(m.get(), 4, &info), MINIMOD_OK);
  EXPECT_EQ(info.length, 128);
  EXPECT_EQ(info.loop_start, 64);
  EXPECT_EQ(info.loop_length, 64);
  // The loop's end is exclusive: start 64 plus length 64 gives 128, which here is also the
  // sample's length.
  EXPECT_EQ(info.loop_end, 128);
  EXPECT_EQ(info.looped, 1);
  // A module stores finetune in four bits as a signed number, so a stored 14 reads as -2.
  EXPECT_EQ(info.finetune, -2);
  EXPECT_EQ(info.volume, 40);
  EXPECT_EQ(minimod_get_sample_info(m.get(), 32, &info), MINIMOD_ERROR_RANGE);

  // What a forgiving load passes over, in minimod's words.
  image.insert(image.end(), 3, 0);
  // The image now has three bytes more than its header accounts for. The load still succeeds and
  // reports them as warning 0, with null after it.
  const auto trailing = Open(image);
  EXPECT_STREQ(minimod_warning(trailing.get(), 0), "3 trailing bytes ignored");
  EXPECT_EQ(minimod_warning(trailing.get(), 1), nullptr);
}

// Every output format gives the engine's bytes for that format.
TEST(CInterface, RendersEachOutputFormat) {
  const std::vector<std::uint8_t> image = quelm::testing::DemoSong().Build();
  // A frame's bytes are its channels times the bytes of a value: stereo 16-bit makes 2 x 2 = 4,
  // mono 8-bit 1 x 1 = 1.
  struct Case {
    unsigned flags;
    bool stereo, bits16;
    int frameBytes;
  } cases[] = {{0, true, true, 4},
               {MINIMOD_OPEN_MONO, false, true, 2},
               {MINIMOD_OPEN_8BIT, true, false, 2},
               {MINIMOD_OPEN_MONO | MINIMOD_OPEN_8BIT, false, false, 1}};
  // About 0.9 seconds at 22,050 Hz, well inside the song, so its end doesn't cut the render short.
  constexpr std::size_t kFrames = 20'000;
  for (const Case& c : cases) {
    auto e = std::make_unique<quelm::TMiniMOD>();
    e->SetFormat(22'050, c.stereo, c.bits16);
    e->StrictLoad = false;
    // The handle below keeps its default, auto, so equal bytes also show that auto settles on the
    // ProTracker rules for this song.
    e->Replay = quelm::TModReplay::kProTracker;
    e->SetSoundOptions(quelm::kModListenerSound);
    ASSERT_TRUE(e->LoadModule(image));
    e->ResetReplay();
    std::vector<std::uint8_t> expected;
    std::vector<std::uint8_t> block(e->BufferBytes);
    // Whole blocks are gathered until there is enough; the resize below then trims the surplus, so
    // that both vectors have the same length for the comparison.
    while (expected.size() < kFrames * c.frameBytes) {
      e->RenderBuffer(block);
      expected.insert(expected.end(), block.begin(), block.end());
    }
    expected.resize(kFrames * c.frameBytes);

    char why[64];
    const Handle m(minimod_open_ex(image.data(), image.size(), 22'050, c.flags, why, sizeof why));
    ASSERT_TRUE(m) << why;
    EXPECT_EQ(minimod_frame_bytes(m.get()), c.frameBytes);
    // A short piece, then whole blocks straight into the buffer and a tail.
    std::vector<std::uint8_t> got(kFrames * c.frameBytes);
    // Counts are in frames but the pointer moves in bytes, hence 100 * frameBytes. Taking 100
    // frames first makes the next call begin inside a block; 100 and 19,900 add up to the 20,000
    // compared.
    EXPECT_EQ(minimod_render_raw(m.get(), got.data(), 100), 100u);
    EXPECT_EQ(minimod_render_raw(m.get(), got.data() + 100 * c.frameBytes, kFrames - 100), kFrames - 100);
    EXPECT_EQ(got, expected) << c.flags;
    std::int16_t values[2];
    // minimod_render writes 16-bit stereo, so a handle opened in another format must answer 0
    // frames here; minimod_render_raw is the call that serves every format.
    EXPECT_EQ(minimod_render(m.get(), values, 1), c.flags == 0 ? 1u : 0u);
  }
}

// The defaults (the listener's sound), the plain route, each sound setting,
// the gain and the intro's rules render the engine's bytes, set up as the
// minimod program sets it up for the same options.
TEST(CInterface, RendersWhatTheProgramRenders) {
  using quelm::TModAmiga;
  using quelm::TModInterpolation;
  const std::vector<std::uint8_t> image = quelm::testing::DemoSong().Build();
  constexpr std::size_t kFrames = 3 * kRate + 123;
  struct Setting {
    minimod_param param;
    int value;
  };
  // --gain DB as minimod computes its factor.
  const auto gain = [](double db) {
    // Twenty decibels are a factor of ten: -3.5 dB gives about 0.668 of unity and 6 dB about
    // 1.995. The result is rounded to a whole number because the engine's gain is an integer.
    return static_cast<std::int32_t>(std::lround(quelm::kModUnityGain * std::pow(10.0, db / 20)));
  };
  quelm::TModSoundOptions plain = quelm::kModListenerSound;
  plain.Interpolation = TModInterpolation::kNone;
  plain.Amiga = TModAmiga::kOff;
  plain.StereoPercent = 100;
  plain.Gain = quelm::kModUnityGain;
  // Checks that the four fields set above are all that separates the listener's sound from the
  // intro's. If the two came to differ in another field, the test would stop here, before a
  // confusing mismatch of samples.
  ASSERT_EQ(plain, quelm::kModIntroSound);
  quelm::TModSoundOptions a500 = quelm::kModListenerSound;
  a500.Amiga = TModAmiga::kA500;
  a500.StereoPercent = 55;
  a500.Gain = gain(-3.5);
  quelm::TModSoundOptions linear = quelm::kModListenerSound;
  linear.Amiga = TModAmiga::kOff;
  linear.Interpolation = TModInterpolation::kLinear;
  linear.Gain = gain(6);
  // Interpolation isn't set here: the listener's sound already has cubic.
  quelm::TModSoundOptions cubic = quelm::kModListenerSound;
  cubic.Amiga = TModAmiga::kOff;
  cubic.StereoPercent = 0;
  // 6.0206 dB is a factor of two to within rounding. It would be 602.06 millibels, which the
  // whole-number millibel setting can't hold, so its case sets the gain by factor.
  quelm::TModSoundOptions twice = quelm::kModListenerSound;
  twice.Gain = gain(6.0206);
  // Each case says the same thing twice: settings goes through the C interface, sound and replay
  // go to the engine. A change to one side needs the matching change to the other.
  struct Case {
    const char* options;  // minimod render's
    std::vector<Setting> settings;
    quelm::TModSoundOptions sound;
    const char* replay;
  } cases[] = {
      {"(defaults)", {}, quelm::kModListenerSound, "auto"},
      {"--interpolation none --amiga off --stereo 100 --gain 0",
       {{MINIMOD_PARAM_INTERPOLATION, MINIMOD_INTERPOLATION_NONE},
        {MINIMOD_PARAM_AMIGA_MODEL, MINIMOD_AMIGA_OFF},
        {MINIMOD_PARAM_STEREO_SEPARATION, 100},
        {MINIMOD_PARAM_GAIN_MILLIBEL, 0}},
       plain,
       "auto"},
      {"--amiga a500 --stereo 55 --gain -3.5",
       {{MINIMOD_PARAM_AMIGA_MODEL, MINIMOD_AMIGA_A500},
        {MINIMOD_PARAM_STEREO_SEPARATION, 55},
        {MINIMOD_PARAM_GAIN_MILLIBEL, -350}},
       a500,
       "auto"},
      {"--amiga off --interpolation linear --gain 6",
       {{MINIMOD_PARAM_AMIGA_MODEL, MINIMOD_AMIGA_OFF},
        {MINIMOD_PARAM_INTERPOLATION, MINIMOD_INTERPOLATION_LINEAR},
        {MINIMOD_PARAM_GAIN_MILLIBEL, 600}},
       linear,
       "auto"},
      {"--amiga off --stereo 0",
       {{MINIMOD_PARAM_AMIGA_MODEL, MINIMOD_AMIGA_OFF}, {MINIMOD_PARAM_STEREO_SEPARATION, 0}},
       cubic,
       "auto"},
      {"--gain 6.0206", {{MINIMOD_PARAM_GAIN_FACTOR, gain(6.0206)}}, twice, "auto"},
      {"--replay intro", {}, quelm::kModListenerSound, "intro"},
      {"--replay protracker", {}, quelm::kModListenerSound, "protracker"},
  };
  for (const Case& c : cases) {
    // A new handle for each case, so no setting carries over from the case before.
    const auto m = Open(image);
    for (const Setting& s : c.settings)
      ASSERT_EQ(minimod_set_param(m.get(), s.param, s.value), MINIMOD_OK) << c.options;
    // Settings changed before the first block take effect at once.
    if (std::string(c.replay) != "auto") {
      ASSERT_EQ(minimod_set_replay(m.get(), c.replay), MINIMOD_OK);
    }
    EXPECT_STREQ(minimod_replay(m.get()), c.replay);
    // Turns the name into the engine's own value through the shared table. A name missing from the
    // table would leave auto in place.
    quelm::TModReplay replay = quelm::TModReplay::kAuto;
    for (const auto& r : quelm::kModReplayNames)
      if (r.Name == c.replay) replay = r.Replay;
    // The vectors must match in length too, so the song has to last longer than the 132,423 frames
    // asked for.
    EXPECT_EQ(Render(m.get(), kFrames), EngineRender(image, kFrames, c.sound, replay)) << c.options;
  }
}

// Two voices that trade sides now and then (8xx, heard with the intro's
// replay rules), and one that keeps its side: a block whose steps are split
// by side meets voices changing sides.
std::vector<std::uint8_t> SwingingSong() {
  using quelm::testing::Note;
  quelm::testing::ModWriter w(4, 1);
  // The sample loops from its start, so a note goes on sounding through the rows between its
  // triggers, while the panning changes under it.
  w.Sample(1) = quelm::testing::SineSample(256, 64, 120, 64);
  w.Sample(1).loopStart = 0;
  w.Sample(1).loopLength = 256;
  w.orders = {0};
  w.songLength = 1;
  for (int row = 0; row < 64; ++row) {
    // Sides swap every four rows: rows 0 to 3 have pan 0x00 and rows 4 to 7 have 0x80. The second
    // voice gets 0x80 - pan, always the opposite side.
    const auto pan = static_cast<std::uint8_t>(row % 8 < 4 ? 0x00 : 0x80);
    // A note is struck on rows 0, 16, 32 and 48, a step higher each time (25 to 28). The other
    // rows carry the panning effect alone, so the side changes in the middle of a note.
    w.Put(0, row, 1, row % 16 == 0 ? Note(25 + row / 16) : 0, row % 16 == 0 ? 1 : 0, 0x8, pan);
    w.Put(0, row, 2, row % 16 == 0 ? Note(37) : 0, row % 16 == 0 ? 1 : 0, 0x8, static_cast<std::uint8_t>(0x80 - pan));
    // No panning effect here, so this voice stays on its side while the other two cross.
    if (row == 0) w.Put(0, row, 3, Note(30), 1);
  }
  return w.Build();
}

// A second thread finishing each block while the next is mixed gives the
// bytes of one thread: every sound mode (the LED filter and the intro's
// smoothing switched by the songs' E0x), each output format, in calls of one
// block (no second thread), of an odd count of blocks and a piece, and of an
// even count, over the fixtures and a few real modules.
TEST(CInterface, ASecondRenderThreadGivesTheSameBytes) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> songs = {
      {"demo", quelm::testing::DemoSong().Build()},
      {"plain", quelm::testing::PlainSong().Build()},
      {"swinging", SwingingSong()}};
  for (auto& seed : quelm::testing::SeedModules())
    if (seed.first == "eight.mod" || seed.first == "long_sample.mod") songs.push_back(std::move(seed));
  for (const char* name : {"overture.mod", "CRYSTALS.WOW", "ZONE-2A.mod", "soap_bubble.mod"}) {
    const std::filesystem::path path = quelm::testing::ModulesDir() / name;
    // Modules that aren't on disk are passed over, so the test also runs without them, on fewer
    // songs.
    if (std::filesystem::exists(path)) songs.emplace_back(name, quelm::testing::ReadFile(path));
  }
  // The flags are fixed when the handle is opened; the replay rules and the settings are applied
  // to the open handle, before its first block.
  struct Mode {
    const char* name;
    unsigned flags;
    const char* replay;
    std::vector<std::pair<minimod_param, int>> settings;
  };
  const Mode modes[] = {
      {"defaults", 0, "auto", {}},
      {"a500 led", 0, "protracker", {{MINIMOD_PARAM_AMIGA_MODEL, MINIMOD_AMIGA_A500}}},
      {"a1200 narrow", 0, "auto", {{MINIMOD_PARAM_STEREO_SEPARATION, 55}, {MINIMOD_PARAM_GAIN_MILLIBEL, -350}}},
      {"a1200 intro smoothing", 0, "intro", {}},
      {"a1200 intro", 0, "intro", {{MINIMOD_PARAM_STEREO_SEPARATION, 100}}},
      {
          "plain",
          0,
          "auto",
          {{MINIMOD_PARAM_INTERPOLATION, MINIMOD_INTERPOLATION_NONE},
           {MINIMOD_PARAM_AMIGA_MODEL, MINIMOD_AMIGA_OFF},
           {MINIMOD_PARAM_STEREO_SEPARATION, 100},
           {MINIMOD_PARAM_GAIN_MILLIBEL, 0}},
      },
      {"plain intro smoothing",
       0,
       "intro",
       {{MINIMOD_PARAM_INTERPOLATION, MINIMOD_INTERPOLATION_NONE},
        {MINIMOD_PARAM_AMIGA_MODEL, MINIMOD_AMIGA_OFF},
        {MINIMOD_PARAM_STEREO_SEPARATION, 100},
        {MINIMOD_PARAM_GAIN_MILLIBEL, 0}}},
      {"linear",
       0,
       "auto",
       {{MINIMOD_PARAM_AMIGA_MODEL, MINIMOD_AMIGA_OFF}, {MINIMOD_PARAM_INTERPOLATION, MINIMOD_INTERPOLATION_LINEAR}}},
      {"cubic narrow",
       0,
       "auto",
       {{MINIMOD_PARAM_AMIGA_MODEL, MINIMOD_AMIGA_OFF}, {MINIMOD_PARAM_STEREO_SEPARATION, 20}}},
      {"mono 8-bit", MINIMOD_OPEN_MONO | MINIMOD_OPEN_8BIT, "auto", {}},
  };
  // Twenty seconds, 882,000 frames. A song that ends sooner gives a shorter result, and then the
  // lengths are compared as well.
  constexpr std::size_t kFrames = 20 * kRate;
  const auto render = [&](const std::vector<std::uint8_t>& image, const Mode& mode, int threads, std::size_t call) {
    char why[256];
    const Handle m(minimod_open_ex(image.data(), image.size(), kRate, mode.flags, why, sizeof why));
    EXPECT_TRUE(m) << why;
    // The failed EXPECT above has already marked the test; returning here keeps the calls below
    // from working on a null handle.
    if (!m) return std::vector<std::uint8_t>{};
    for (const auto& [param, value] : mode.settings) EXPECT_EQ(minimod_set_param(m.get(), param, value), MINIMOD_OK);
    if (std::string(mode.replay) != "auto") {
      EXPECT_EQ(minimod_set_replay(m.get(), mode.replay), MINIMOD_OK);
    }
    // 0 renders on the caller's thread alone, 1 adds a second thread.
    EXPECT_EQ(minimod_set_param(m.get(), MINIMOD_PARAM_RENDER_THREADS, threads), MINIMOD_OK);
    const auto frameBytes = static_cast<std::size_t>(minimod_frame_bytes(m.get()));
    std::vector<std::uint8_t> out(kFrames * frameBytes);
    std::size_t done = 0;
    while (done < kFrames) {
      // The last call asks for just the frames still missing, so it can't write past the buffer
      // when the call size doesn't divide the total.
      const std::size_t n = minimod_render_raw(m.get(), out.data() + done * frameBytes, std::min(call, kFrames - done));
      done += n;
      // No frames means the song has ended; without the break the loop would run forever.
      if (n == 0) break;
    }
    out.resize(done * frameBytes);
    return out;
  };
  constexpr std::size_t kBlock = quelm::kModBufferFrames;
  for (const auto& [name, image] : songs)
    for (const Mode& mode : modes) {
      const std::vector<std::uint8_t> expected = render(image, mode, 0, 4 * kBlock);
      // With 17 frames over, each call starts further into a block than the one before: 17 frames
      // in at the second call, 34 at the third. The other two sizes keep starting on block
      // boundaries.
      for (const std::size_t call : {kBlock, 3 * kBlock + 17, 10 * kBlock}) {
        ASSERT_EQ(render(image, mode, 1, call), expected)
            << name << ", " << mode.name << ", " << call << " frames a call";
      }
    }
}

// With two threads a render of whole blocks leaves one more block finishing
// when it returns. Whatever comes next (a render of any size, a seek, new
// settings, one thread again, closing) finds it done and gives what one
// thread gives.
TEST(CInterface, WhatFollowsARenderFindsItsLastBlockDone) {
  constexpr std::size_t kBlock = quelm::kModBufferFrames;
  struct Song {
    const char* name;
    std::vector<std::uint8_t> image;
    const char* replay;
  } songs[] = {{"demo", quelm::testing::DemoSong().Build(), "protracker"}, {"swinging", SwingingSong(), "intro"}};
  // Plays one fixed script of renders, a seek and settings, and returns all the bytes it gave.
  // Running it with 0 and then 1 as threads leaves the thread count as the one difference between
  // the results.
  const auto run = [&](const Song& song, int threads) {
    const Handle m = Open(song.image);
    EXPECT_EQ(minimod_set_replay(m.get(), song.replay), MINIMOD_OK);
    EXPECT_EQ(minimod_set_param(m.get(), MINIMOD_PARAM_STEREO_SEPARATION, 100), MINIMOD_OK);
    EXPECT_EQ(minimod_set_param(m.get(), MINIMOD_PARAM_RENDER_THREADS, threads), MINIMOD_OK);
    std::vector<std::uint8_t> out;
    const auto render = [&](std::size_t frames) {
      std::vector<std::uint8_t> part(frames * 4);
      // Four bytes a frame: Open uses the default format, 16-bit stereo.
      part.resize(minimod_render_raw(m.get(), part.data(), frames) * 4);
      out.insert(out.end(), part.begin(), part.end());
    };
    render(4 * kBlock);  // leaves a block
    render(100);         // a piece of it
    render(3 * kBlock);  // the rest of it, then whole blocks from the middle of one
    // Together with the 100 frames and the three blocks before it this makes five whole blocks, so
    // the next render starts on a block boundary again.
    render(2 * kBlock - 100);
    render(3 * kBlock);  // goes on from the block left
    render(2 * kBlock);
    // A block may already be mixed ahead when the model changes, yet the change must be heard from
    // the same frame as with one thread.
    EXPECT_EQ(minimod_set_param(m.get(), MINIMOD_PARAM_AMIGA_MODEL, MINIMOD_AMIGA_A500), MINIMOD_OK);
    render(5 * kBlock);
    // Whatever was prepared for the old position must not be heard after the seek. 1.5 seconds is
    // exactly 66,150 frames, so the answer can be compared without rounding.
    EXPECT_EQ(minimod_seek_seconds(m.get(), 1.5), 1.5);
    render(2 * kBlock);
    // Takes the second thread away while its last block may still be pending; that block must be
    // neither lost nor played twice.
    EXPECT_EQ(minimod_set_param(m.get(), MINIMOD_PARAM_RENDER_THREADS, 0), MINIMOD_OK);
    render(3 * kBlock);
    EXPECT_EQ(minimod_set_param(m.get(), MINIMOD_PARAM_RENDER_THREADS, threads), MINIMOD_OK);
    render(4 * kBlock);  // and closed with a block left
    return out;
  };
  for (const Song& song : songs) {
    const std::vector<std::uint8_t> expected = run(song, 0);
    // The renders add up to 14 blocks before the model changes, then 5, 2, 3 and 4, 28 in all. A
    // smaller size would mean that a song ended during the script and left the later steps
    // untested.
    EXPECT_EQ(expected.size(), std::size_t{28} * kBlock * 4) << song.name;
    const std::vector<std::uint8_t> two = run(song, 1);
    // With both ends given, mismatch also copes with results of different lengths. Dividing the
    // byte offset by 4 names the frame: byte 4002 lies in frame 1000.
    const auto differ = std::mismatch(two.begin(), two.end(), expected.begin(), expected.end());
    EXPECT_TRUE(two == expected) << song.name << ": from frame " << (differ.first - two.begin()) / 4;
  }
}

// The song ends where it first comes back to a row it has played; each
// repeat plays again from that row; -1 never ends. Small pieces at a time
// give the same samples as one large one.
TEST(CInterface, EndsAndRepeatsAsAsked) {
  const std::vector<std::uint8_t> image = quelm::testing::DemoSong().Build();
  // The search for the end is limited to 600 seconds of frames; Complete, checked next, says that
  // the end was found within them.
  const quelm::TModTimeline pass =
      quelm::SongTimeline(image, kRate, std::uint64_t{kRate} * 600, quelm::TModReplay::kProTracker, false);
  ASSERT_TRUE(pass.Complete);
  const std::uint64_t end = pass.EndFrame;
  // The song goes back to its restart position (order 1) and plays on from there.
  std::uint64_t loopStart = 0;
  for (const quelm::TModRowTime& r : pass.Rows)
    if (r.Order == 1 && r.Row == 0) loopStart = r.Frame;
  // A repeat plays less than the first pass, because the part before order 1 isn't heard again.
  // With an end at 100 and a loop start at 20, a repeat adds 80: one repeat ends at 180, two at
  // 260.
  const std::uint64_t again = end - loopStart;
  // Also catches the row not being found, which would leave 0 and make a repeat look as long as
  // the whole song.
  ASSERT_GT(loopStart, 0u);

  // The engine doesn't stop at the song's end, so one long render serves all the cases. Its 10
  // extra frames let the endless case go past the point where two repeats would stop.
  const std::vector<std::int16_t> endless = EngineRender(image, end + 2 * again + 10);
  struct Case {
    int repeat;
    std::uint64_t frames;
  } cases[] = {{0, end}, {1, end + again}, {2, end + 2 * again}, {-1, end + 2 * again + 10}};
  for (const Case& c : cases) {
    const auto m = Open(image);
    ASSERT_EQ(minimod_set_param(m.get(), MINIMOD_PARAM_REPEAT_COUNT, c.repeat), MINIMOD_OK);
    std::vector<std::int16_t> got;
    std::int16_t piece[2 * 1000];
    // Counted in values, two a frame. It stops the endless case, and it keeps the result no longer
    // than the engine's render, which std::equal below relies on.
    const std::size_t most = (end + 2 * again + 10) * 2;
    for (std::size_t n; got.size() < most &&
                        (n = minimod_render(m.get(), piece, std::min<std::size_t>(1000, (most - got.size()) / 2))) > 0;)
      got.insert(got.end(), piece, piece + n * 2);
    EXPECT_EQ(got.size(), c.frames * 2) << "repeat " << c.repeat;
    EXPECT_EQ(minimod_total_frames(m.get()), c.repeat < 0 ? -1 : static_cast<std::int64_t>(c.frames)) << c.repeat;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), endless.begin())) << "repeat " << c.repeat;
    if (c.repeat >= 0) {
      // Once ended, the song stays ended: another call still gives nothing.
      EXPECT_EQ(minimod_render(m.get(), piece, 1000), 0u);
    }
  }
  const auto m = Open(image);
  // With no repeats asked for, the duration is that of one pass.
  EXPECT_DOUBLE_EQ(minimod_duration(m.get()), static_cast<double>(end) / kRate);
}

// A start order plays and measures the song from there, as minimod's --start.
TEST(CInterface, StartsAtAnOrder) {
  const std::vector<std::uint8_t> image = quelm::testing::DemoSong().Build();
  const quelm::TModTimeline pass =
      quelm::SongTimeline(image, kRate, std::uint64_t{kRate} * 600, quelm::TModReplay::kProTracker, false, 2);
  ASSERT_TRUE(pass.Complete);
  const auto m = Open(image);
  // Plays a little from the beginning first, so that the new start order has sounding voices and a
  // moved position to clear away.
  Render(m.get(), 5000);
  ASSERT_EQ(minimod_set_param(m.get(), MINIMOD_PARAM_START_ORDER, 2), MINIMOD_OK);
  // Setting the start order moves the song there at once; no seek or render is needed in between.
  EXPECT_EQ(minimod_position_order(m.get()), 2);
  EXPECT_EQ(minimod_position_row(m.get()), 0);
  EXPECT_DOUBLE_EQ(minimod_duration(m.get()), static_cast<double>(pass.EndFrame) / kRate);
  // Asks for 1000 frames more than the song has from order 2, so the size checked next shows that
  // it stops exactly at the measured end.
  const std::vector<std::int16_t> got = Render(m.get(), pass.EndFrame + 1000);
  EXPECT_EQ(got.size(), pass.EndFrame * 2);
  EXPECT_EQ(got, EngineRender(image, pass.EndFrame, quelm::kModListenerSound, quelm::TModReplay::kProTracker, 2));
  // Order 0 is not played after order 2 (the song goes back to order 1).
  EXPECT_EQ(minimod_seek_order(m.get(), 0, 0), MINIMOD_ERROR_RANGE);
  // Order 1 lies before the start in the list but is played after the song goes back to it, so it
  // can be reached.
  EXPECT_EQ(minimod_seek_order(m.get(), 1, 0), MINIMOD_OK);
}

// A seek gives what an uninterrupted render gives from there on, and the
// position says where the output is.
TEST(CInterface, SeeksExactlyAndTellsThePosition) {
  const std::vector<std::uint8_t> image = quelm::testing::DemoSong().Build();
  const quelm::TModTimeline pass =
      quelm::SongTimeline(image, kRate, std::uint64_t{kRate} * 600, quelm::TModReplay::kProTracker, false);
  // Covers one pass, so each stretch compared below has to finish before the pass does. The
  // furthest starts at 4.25 seconds, frame 187,425, and takes 10,000 frames more.
  const std::vector<std::int16_t> whole = EngineRender(image, pass.EndFrame);
  const auto m = Open(image);
  // Endless repeat keeps the song's end from cutting off a render after a seek.
  ASSERT_EQ(minimod_set_param(m.get(), MINIMOD_PARAM_REPEAT_COUNT, -1), MINIMOD_OK);
  Render(m.get(), 20'000);  // voices sounding and the filter state before each seek

  const quelm::TModRowTime& third = pass.Rows[pass.Rows.size() / 3];
  ASSERT_EQ(minimod_seek_order(m.get(), third.Order, third.Row), MINIMOD_OK);
  EXPECT_EQ(minimod_position_order(m.get()), third.Order);
  EXPECT_EQ(minimod_position_row(m.get()), third.Row);
  EXPECT_DOUBLE_EQ(minimod_position_seconds(m.get()), static_cast<double>(third.Frame) / kRate);
  std::vector<std::int16_t> got = Render(m.get(), 30'000);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin() + static_cast<std::ptrdiff_t>(third.Frame * 2)));
  // The position is that of the next frame to be given, so after 30,000 frames it is the row the
  // timeline has at that frame.
  const quelm::TModRowTime later = quelm::RowAt(pass, third.Frame + 30'000);
  EXPECT_EQ(minimod_position_order(m.get()), later.Order);
  EXPECT_EQ(minimod_position_row(m.get()), later.Row);

  for (const double seconds : {0.0, 1.5, 4.25}) {
    EXPECT_DOUBLE_EQ(minimod_seek_seconds(m.get(), seconds), seconds);
    got = Render(m.get(), 10'000);
    // These times fall on whole frames, 1.5 seconds being 66,150, so the cast loses nothing.
    // Doubling turns the frame into an index of left and right values.
    const auto at = static_cast<std::ptrdiff_t>(seconds * kRate) * 2;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin() + at)) << seconds;
  }
  // A time past the end goes to the end and returns the time reached, one pass long even though
  // the song repeats without end. Negative times and NaN are refused with -1.
  EXPECT_DOUBLE_EQ(minimod_seek_seconds(m.get(), 1e9), minimod_duration(m.get()));
  EXPECT_EQ(minimod_seek_seconds(m.get(), -1), -1);
  EXPECT_EQ(minimod_seek_seconds(m.get(), std::nan("")), -1);
  // Both are one past the last: six orders end at 5, and a pattern's 64 rows end at 63.
  EXPECT_EQ(minimod_seek_order(m.get(), 6, 0), MINIMOD_ERROR_RANGE);
  EXPECT_EQ(minimod_seek_order(m.get(), 0, 64), MINIMOD_ERROR_RANGE);
  EXPECT_EQ(minimod_seek_order(m.get(), 2, 50), MINIMOD_ERROR_RANGE);  // the break at row 47 skips it
}

TEST(CInterface, SettingsAnswerWhatTheyCanDo) {
  const auto m = Open(quelm::testing::DemoSong().Build());
  // A new handle has the program's defaults, the listener's sound.
  struct Default {
    minimod_param param;
    int value;
  } defaults[] = {
      {MINIMOD_PARAM_REPEAT_COUNT, 0},
      {MINIMOD_PARAM_GAIN_MILLIBEL,
       static_cast<int>(std::lround(2000 * std::log10(quelm::kModListenerSound.Gain / double{quelm::kModUnityGain})))},
      {MINIMOD_PARAM_STEREO_SEPARATION, quelm::kModListenerSound.StereoPercent},
      {MINIMOD_PARAM_INTERPOLATION, MINIMOD_INTERPOLATION_CUBIC},
      {MINIMOD_PARAM_AMIGA_MODEL, MINIMOD_AMIGA_A1200},
      {MINIMOD_PARAM_START_ORDER, 0},
      {MINIMOD_PARAM_GAIN_FACTOR, quelm::kModListenerSound.Gain},
      {MINIMOD_PARAM_RENDER_THREADS, 0},
  };
  for (const Default& d : defaults) {
    // A value that is no setting's default, so a get that reports success without writing is
    // noticed.
    int value = -12345;
    EXPECT_EQ(minimod_get_param(m.get(), d.param, &value), MINIMOD_OK);
    EXPECT_EQ(value, d.value) << d.param;
  }
  // param is a plain int so that the table can also hold 99, which is no setting at all.
  struct Case {
    int param;
    int value;
    int answer;
  } cases[] = {
      {MINIMOD_PARAM_REPEAT_COUNT, -1, MINIMOD_OK},
      {MINIMOD_PARAM_REPEAT_COUNT, -2, MINIMOD_ERROR_RANGE},
      {MINIMOD_PARAM_REPEAT_COUNT, 2147483647, MINIMOD_OK},
      {MINIMOD_PARAM_GAIN_MILLIBEL, -6000, MINIMOD_OK},
      {MINIMOD_PARAM_GAIN_MILLIBEL, 2401, MINIMOD_ERROR_RANGE},
      {MINIMOD_PARAM_GAIN_MILLIBEL, -6001, MINIMOD_ERROR_RANGE},
      {MINIMOD_PARAM_GAIN_MILLIBEL, 2400, MINIMOD_OK},
      {MINIMOD_PARAM_GAIN_FACTOR, MINIMOD_MIN_GAIN_FACTOR, MINIMOD_OK},
      {MINIMOD_PARAM_GAIN_FACTOR, MINIMOD_MIN_GAIN_FACTOR - 1, MINIMOD_ERROR_RANGE},
      {MINIMOD_PARAM_GAIN_FACTOR, MINIMOD_MAX_GAIN_FACTOR + 1, MINIMOD_ERROR_RANGE},
      {MINIMOD_PARAM_GAIN_FACTOR, MINIMOD_MAX_GAIN_FACTOR, MINIMOD_OK},
      {MINIMOD_PARAM_STEREO_SEPARATION, 0, MINIMOD_OK},
      {MINIMOD_PARAM_STEREO_SEPARATION, 100, MINIMOD_OK},
      {MINIMOD_PARAM_STEREO_SEPARATION, 101, MINIMOD_ERROR_RANGE},
      {MINIMOD_PARAM_STEREO_SEPARATION, -1, MINIMOD_ERROR_RANGE},
      {MINIMOD_PARAM_INTERPOLATION, MINIMOD_INTERPOLATION_NONE, MINIMOD_OK},
      {MINIMOD_PARAM_INTERPOLATION, MINIMOD_INTERPOLATION_LINEAR, MINIMOD_OK},
      {MINIMOD_PARAM_INTERPOLATION, 3, MINIMOD_ERROR_RANGE},
      {MINIMOD_PARAM_AMIGA_MODEL, MINIMOD_AMIGA_OFF, MINIMOD_OK},
      {MINIMOD_PARAM_AMIGA_MODEL, MINIMOD_AMIGA_A500, MINIMOD_OK},
      {MINIMOD_PARAM_AMIGA_MODEL, 600, MINIMOD_ERROR_RANGE},
      {MINIMOD_PARAM_START_ORDER, 5, MINIMOD_OK},
      {MINIMOD_PARAM_START_ORDER, 6, MINIMOD_ERROR_RANGE},
      {MINIMOD_PARAM_START_ORDER, -1, MINIMOD_ERROR_RANGE},
      {MINIMOD_PARAM_START_ORDER, 0, MINIMOD_OK},
      {MINIMOD_PARAM_RENDER_THREADS, 1, MINIMOD_OK},
      {MINIMOD_PARAM_RENDER_THREADS, 2, MINIMOD_ERROR_RANGE},
      {MINIMOD_PARAM_RENDER_THREADS, -1, MINIMOD_ERROR_RANGE},
      {MINIMOD_PARAM_RENDER_THREADS, 0, MINIMOD_OK},
      {99, 0, MINIMOD_ERROR_ARGUMENT},
  };
  // All cases run on one handle in table order, so a refused value is checked against the one
  // accepted before it: after -1 repeats, the refused -2 must leave -1 in place. For setting 99
  // the gets fail too, and both variables keep 12345.
  for (const Case& c : cases) {
    const auto param = static_cast<minimod_param>(c.param);
    int before = 12345;
    minimod_get_param(m.get(), param, &before);
    EXPECT_EQ(minimod_set_param(m.get(), param, c.value), c.answer) << c.param << " = " << c.value;
    int after = 12345;
    minimod_get_param(m.get(), param, &after);
    // An accepted value must read back exactly as given. For the gain this means that -6000
    // millibels stays -6000, although the factor it turns into would read as -5994.
    EXPECT_EQ(after, c.answer == MINIMOD_OK ? c.value : before) << c.param << " = " << c.value;
  }
  // The gain in its two units: the factor's range is that of the millibels,
  // and a factor reads as its nearest millibel (66 is -59.94 dB).
  struct Gain {
    int millibel, factor, factorMillibel;
  } gains[] = {{MINIMOD_MIN_GAIN_MILLIBEL, MINIMOD_MIN_GAIN_FACTOR, -5994},
               {0, MINIMOD_UNITY_GAIN_FACTOR, 0},
               {MINIMOD_MAX_GAIN_MILLIBEL, MINIMOD_MAX_GAIN_FACTOR, MINIMOD_MAX_GAIN_MILLIBEL}};
  // Sets the gain in one unit and reads it in the other, both ways. The lowest gain doesn't come
  // back the same: -6000 millibels gives factor 66, and once 66 itself is set the millibels read
  // -5994, no longer the -6000 asked for before.
  for (const Gain& g : gains) {
    int value = 0;
    ASSERT_EQ(minimod_set_param(m.get(), MINIMOD_PARAM_GAIN_MILLIBEL, g.millibel), MINIMOD_OK);
    EXPECT_EQ(minimod_get_param(m.get(), MINIMOD_PARAM_GAIN_FACTOR, &value), MINIMOD_OK);
    EXPECT_EQ(value, g.factor) << g.millibel;
    ASSERT_EQ(minimod_set_param(m.get(), MINIMOD_PARAM_GAIN_FACTOR, g.factor), MINIMOD_OK);
    EXPECT_EQ(minimod_get_param(m.get(), MINIMOD_PARAM_GAIN_MILLIBEL, &value), MINIMOD_OK);
    EXPECT_EQ(value, g.factorMillibel) << g.factor;
  }
  // An unknown name and a missing one get different codes, and neither changes the rules in use,
  // as the last check shows.
  EXPECT_EQ(minimod_set_replay(m.get(), "fasttracker"), MINIMOD_ERROR_UNSUPPORTED);
  EXPECT_EQ(minimod_set_replay(m.get(), nullptr), MINIMOD_ERROR_ARGUMENT);
  EXPECT_STREQ(minimod_replay(m.get()), "auto");
}

}  // namespace

// The minimod program: info's JSON, render's WAV file and the refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <thread>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/minimod.h"
#include "engine/song_timeline.h"
#include "fixture_modules.h"
#include "run_minimod.h"

namespace quelm::testing {
namespace {

namespace fs = std::filesystem;

using Result = MinimodResult;

// Runs the minimod program as a child process and judges it from outside, by its exit code, its
// two output streams and the files it leaves. SetUp gives each test its own emptied directory. A
// test builds a module image in memory, saves it there with Write, passes its path to Run and then
// reads the Result or slurps the file produced. Some expectations come from calling the engine
// directly, so command line and engine are held to the same bytes and frame counts. The
// interruption test starts the program without waiting for it, since it must signal it while it
// works.
class MinimodCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(QUELM_BINARY_DIR) / "test_tmp" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clearing comes before creating, so an out.wav or .part file left by an earlier run can
    // neither satisfy nor upset a check. Removing a directory that does not exist is no error.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  fs::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    return WriteFile(dir_ / name, bytes);
  }
  static std::string Slurp(const fs::path& p) { return SlurpFile(p); }
  Result Run(const std::string& args) { return RunMinimod(dir_, "", args); }

  fs::path dir_;
};

TEST_F(MinimodCli, Help) {
  const Result r = Run("--help");
  EXPECT_EQ(r.code, 0);
  // Only single words are looked for, so the help text can be reworded freely. The second check
  // shows that render has a help of its own that lists its options.
  EXPECT_NE(r.out.find("render"), std::string::npos);
  EXPECT_NE(Run("render --help").out.find("--8bit"), std::string::npos);
}

TEST_F(MinimodCli, InfoPrintsTheLoadedSongAsJson) {
  ModWriter w = DemoSong();
  w.title = "caf\xe9\x01\"tune";  // any bytes: Latin-1, a control character, a quote
  const Result r = Run("info " + Write("demo.mod", w.Build()).string());
  // Stops here on failure, because parsing empty or partial output would throw and hide the
  // message on stderr.
  ASSERT_EQ(r.code, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  const std::vector<std::string> keys = {
      "loaded",  "title",  "channels",         "samples",           "patterns", "song_length",
      "restart", "orders", "default_panning",  "sample_info",       "format",   "signature",
      "tracker", "replay", "duration_seconds", "duration_complete", "warnings"};
  // The equal count and the contains checks together pin the exact set of 17 keys: an added key
  // fails the first, a renamed one the second.
  EXPECT_EQ(j.size(), keys.size());
  for (const auto& k : keys) EXPECT_TRUE(j.contains(k)) << k;
  // JSON text is UTF-8, so the Latin-1 byte E9 comes out as the two bytes C3 A9. The control
  // character and the quote must survive escaping and parsing unchanged.
  EXPECT_EQ(j["title"], "caf\xc3\xa9\x01\"tune");
  EXPECT_EQ(j["loaded"], true);
  EXPECT_EQ(j["channels"], 4);
  EXPECT_EQ(j["samples"], 31);
  EXPECT_EQ(j["patterns"], 4);
  EXPECT_EQ(j["song_length"], 6);
  EXPECT_EQ(j["restart"], 1);
  EXPECT_EQ(j["orders"].size(), 6u);  // the song's positions only
  EXPECT_EQ(j["format"], "ProTracker M.K., 4 channels");
  EXPECT_EQ(j["signature"], "M.K.");
  EXPECT_EQ(j["tracker"], "ProTracker");
  EXPECT_EQ(j["replay"], "auto");
  EXPECT_EQ(j["warnings"], nlohmann::json::array());
  EXPECT_EQ(j["duration_complete"], true);
  EXPECT_GT(j["duration_seconds"].get<double>(), 0.0);
  EXPECT_EQ(j["default_panning"], nlohmann::json({0, 255, 255, 0}));
  ASSERT_EQ(j["sample_info"].size(), 31u);
  const auto& s4 = j["sample_info"][3];
  // A braced list of pairs that start with a string becomes a JSON object, so this compares all
  // fields at once and an extra one fails. Index 3 is sample number 4, as numbers start at 1. The
  // finetune is a signed 4-bit value: 14 - 16 = -2. The loop end is start plus length, 64 + 64 =
  // 128.
  EXPECT_EQ(s4, nlohmann::json({{"number", 4},
                                {"name", ""},
                                {"length", 128},
                                {"loop_start", 64},
                                {"loop_length", 64},
                                {"loop_end", 128},
                                {"looped", true},
                                {"finetune", -2},  // the byte 14
                                {"volume", 40}}));
}

TEST_F(MinimodCli, RenderWritesAWavFileOfTheAskedLength) {
  const fs::path mod = Write("demo.mod", DemoSong().Build());
  struct {
    std::string options;
    // dataBytes is seconds x rate x channels x bytes per sample. For the last case that is 0.3 x
    // 22,050 = 6,615 frames of one 2-byte sample, 13,230 bytes.
    std::uint32_t rate, channels, bits, dataBytes;
  } const cases[] = {
      {"--seconds 1", 44'100, 2, 16, 44'100 * 4},
      {"--seconds 0.5 --rate 8000 --mono --8bit", 8'000, 1, 8, 4'000},
      {"--seconds 0.3 --rate 22050 --mono", 22'050, 1, 16, 6'615 * 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    // The cases share one name, so from the second on an existing file is replaced. The second is
    // shorter than the first, and the exact size check would show any bytes left over.
    const fs::path wav = dir_ / "out.wav";
    const Result r = Run("render " + mod.string() + " -o " + wav.string() + " " + c.options);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;  // no progress bar when stderr is not a terminal
    const std::string bytes = Slurp(wav);
    // Must stop on a wrong size, since the header reads below index into the string without a
    // check.
    ASSERT_EQ(bytes.size(), 44u + c.dataBytes);
    // Reads a little-endian value by starting at its highest byte. The cast to an unsigned byte
    // matters where char is signed: a byte of 0x80 or more would otherwise spread ones over the
    // upper bits.
    auto u32 = [&](std::size_t at) {
      std::uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
      return v;
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    // The RIFF size leaves out the 8 bytes of its own tag and size field: 44 - 8 = 36, plus the
    // data.
    EXPECT_EQ(u32(4), 36 + c.dataBytes);
    // This field and the ones at 22 and 34 are 16 bits wide, so the mask drops the neighbour that
    // u32 reads along with them. At 34 that neighbour is the start of the "data" tag.
    EXPECT_EQ(u32(20) & 0xFFFF, 1u);  // PCM
    EXPECT_EQ(u32(22) & 0xFFFF, c.channels);
    EXPECT_EQ(u32(24), c.rate);
    EXPECT_EQ(u32(34) & 0xFFFF, c.bits);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(u32(40), c.dataBytes);
    EXPECT_FALSE(fs::exists(dir_ / "out.wav.part"));
  }
}

// Without --seconds the length is the song's: once through to where it comes
// back to a row it has played, each further loop from the row it returns to.
// Written to standard output, whose header must carry the length in advance.
TEST_F(MinimodCli, RenderTakesTheWholeSongLoopsAndStartPosition) {
  const std::vector<std::uint8_t> image = DemoSong().Build();  // restarts at position 1
  const fs::path mod = Write("demo.mod", image);
  // The rate here must equal the --rate given to the program below, or the frame counts cannot
  // agree. 22,050 x 3,600 frames is one hour.
  auto timeline = [&](std::uint8_t start) {
    return SongTimeline(image, 22'050, 22'050u * 3600, TModReplay::kProTracker, false, start);
  };
  const TModTimeline whole = timeline(0);
  ASSERT_TRUE(whole.Complete);
  // A loop back to frame 0 would make three loops simply three times the song, and the test could
  // not tell a return to the loop row from a restart at the top.
  ASSERT_GT(whole.LoopFrame, 0u);
  // The first pass plays EndFrame frames and each of the two further ones EndFrame - LoopFrame.
  // With an end of 10 and a loop at 2 that is 10 + 8 + 8 = 26, the same as 3 x 10 - 2 x 2.
  ASSERT_EQ(PlayFrames(whole, 3), 3 * whole.EndFrame - 2 * whole.LoopFrame);
  struct {
    std::string options;
    std::uint64_t frames;
  } const cases[] = {
      {"", whole.EndFrame},
      {"--loops 3", PlayFrames(whole, 3)},
      {"--start 2", timeline(2).EndFrame},
      {"--start 2 --seconds 0.5", 11'025},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Result r = Run("render " + mod.string() + " -o - --rate 22050 --mono " + c.options);
    ASSERT_EQ(r.code, 0) << r.err;
    // Mono at 16 bits is two bytes a frame, after the 44-byte header.
    ASSERT_EQ(r.out.size(), 44 + 2 * c.frames);
    std::uint32_t dataBytes = 0;
    for (int i = 3; i >= 0; --i) dataBytes = (dataBytes << 8) | static_cast<std::uint8_t>(r.out[40 + i]);
    EXPECT_EQ(dataBytes, 2 * c.frames);
  }
  // Without this, a start position that had no effect would still pass the cases above.
  EXPECT_NE(timeline(2).EndFrame, whole.EndFrame);
  // The song has 6 positions, 0 to 5, so 6 is the first one past its end.
  const Result past = Run("render " + mod.string() + " -o - --start 6");
  EXPECT_EQ(past.code, 2);
  EXPECT_NE(past.err.find("--start 6"), std::string::npos) << past.err;
}

// A song that never comes back to a row within the look-ahead (128 rows of
// 31 ticks at tempo 32, each held 16 times: 83 minutes) plays for an hour,
// with one line saying so.
TEST_F(MinimodCli, RenderCapsASongWithoutEndAtAnHour) {
  ModWriter w(4, 2);
  w.Sample(1) = SquareSample(64, 32, 100, 64);
  w.Put(0, 0, 1, Note(25), 1);
  // An F command below 0x20 sets the ticks per row and one from 0x20 up the tempo, so these are
  // the slowest values of each. They sit on separate channels because a cell holds one effect.
  w.Put(0, 0, 2, 0, 0, 0xF, 0x1F);
  w.Put(0, 0, 3, 0, 0, 0xF, 0x20);
  // Effect EEx repeats a row x more times, so F gives 16 passes. 128 rows x 16 x 31 ticks are
  // 63,488 ticks, and at tempo 32 a tick lasts 2.5 / 32 s, which makes 4,960 seconds. Fewer
  // patterns would let the song end within the hour.
  for (int p = 0; p < 2; ++p)
    for (int row = 0; row < 64; ++row) w.Put(p, row, 4, 0, 0, 0xE, 0xEF);
  const fs::path mod = Write("long.mod", w.Build());
  const fs::path wav = dir_ / "long.wav";
  const Result r = Run("render " + mod.string() + " -o " + wav.string() + " --rate 8000 --mono --8bit --amiga off");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "minimod: " + mod.string() +
                       " does not come back to a row it has played within an hour: playing 60 minutes of it\n");
  // At 8 bits mono a byte is a frame, so the file size gives the frame count directly. The bounds
  // allow the render to run past the hour by less than a second.
  const auto frames = fs::file_size(wav) - 44;
  EXPECT_GE(frames, 8'000u * 3600);
  EXPECT_LT(frames, 8'000u * 3601);
}

// The plain sound options give the engine's own bytes (the intro's sound
// with the intro's rules); the listener's defaults sound otherwise.
TEST_F(MinimodCli, PlainSoundOptionsGiveTheEnginesBytes) {
  const std::vector<std::uint8_t> image = DemoSong().Build();
  const fs::path mod = Write("demo.mod", image);
  auto m = std::make_unique<TMiniMOD>();
  ASSERT_TRUE(m->LoadModule(image));
  m->ResetReplay();
  std::vector<std::uint8_t> block(m->BufferBytes);
  std::string engine;
  // Two seconds at 44,100 Hz with 4 bytes a frame are 352,800 bytes. The engine fills whole
  // blocks, so the loop may overshoot and the resize below cuts the surplus.
  while (engine.size() < 2 * 44'100 * 4) {
    m->RenderBuffer(block);
    engine.append(block.begin(), block.end());
  }
  engine.resize(2 * 44'100 * 4);
  const std::string plain = " --replay intro --strict --interpolation none --amiga off --stereo 100 --gain 0";
  const Result r = Run("render " + mod.string() + " -o - --seconds 2" + plain);
  ASSERT_EQ(r.code, 0) << r.err;
  // Comparing inside EXPECT_TRUE keeps a failure from printing hundreds of thousands of sound
  // bytes.
  EXPECT_TRUE(r.out.substr(44) == engine);
  const Result listener = Run("render " + mod.string() + " -o - --seconds 2 --replay intro --strict");
  // The same replay rules with the sound options left at their defaults must differ, which shows
  // that the plain options above do have an effect.
  EXPECT_FALSE(listener.out.substr(44) == engine);
}

// A second thread changes when the work is done, never the bytes: several
// batches of each route, one thread against two.
TEST_F(MinimodCli, RenderThreadsGiveTheSameBytes) {
  const fs::path mod = Write("demo.mod", DemoSong().Build());
  for (const std::string options : {"", "--interpolation none --amiga off --stereo 100 --gain 0",
                                    "--amiga a500 --stereo 30 --interpolation linear", "--mono --8bit --rate 22050"}) {
    SCOPED_TRACE(options);
    const Result one = Run("render " + mod.string() + " -o - --seconds 4 --threads 1 " + options);
    const Result two = Run("render " + mod.string() + " -o - --seconds 4 --threads 2 " + options);
    ASSERT_EQ(one.code, 0) << one.err;
    ASSERT_EQ(two.code, 0) << two.err;
    // The smallest case is the last one, 4 x 22,050 = 88,200 bytes of sound. A shorter render or a
    // lower rate could drop below this bound and no longer exercise the hand-over between batches.
    EXPECT_GT(one.out.size(), 44u + 80'000u);  // two batches at least
    EXPECT_TRUE(one.out == two.out);
  }
}

TEST_F(MinimodCli, GainScalesTheOutputAndClipsAtFullScale) {
  const fs::path mod = Write("demo.mod", DemoSong().Build());
  // The fixed options hold the rest of the sound path constant, so two renders that differ only in
  // --gain can be compared sample by sample.
  auto render = [&](const std::string& options) {
    const fs::path wav = dir_ / "out.wav";
    const Result r = Run("render " + mod.string() + " -o " + wav.string() +
                         " --seconds 2 --interpolation none --amiga off --stereo 100 " + options);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(r.code, 0) << r.err;
    return Slurp(wav).substr(44);
  };
  // Joins two little-endian bytes and lets the 16-bit cast restore the sign: 00 80 is 32,768 and
  // becomes -32,768.
  auto s16 = [](const std::string& d, std::size_t i) {
    return static_cast<std::int16_t>(static_cast<std::uint8_t>(d[2 * i]) |
                                     (static_cast<std::uint8_t>(d[2 * i + 1]) << 8));
  };
  const std::string plain = render("--gain 0");
  // Twice the amplitude (6.0206 dB), within the cut's last bit.
  const std::string twice = render("--gain 6.0206");
  ASSERT_EQ(twice.size(), plain.size());
  int loud = 0;
  for (std::size_t i = 0; i < plain.size() / 2; ++i) {
    // The expected value is clamped as the program clips: 20,000 doubled is 40,000 and becomes
    // 32,767. The tolerance of one is needed because the plain sample has already lost its
    // fraction: 100.6 cut to 100 doubles to 200, while 201.2 is cut to 201.
    const int want = std::clamp(2 * s16(plain, i), -32768, 32767);
    ASSERT_LE(std::abs(s16(twice, i) - want), 1) << i;
    loud += std::abs(s16(plain, i)) > 2000;
  }
  // Guards against a silent render, which would pass the comparison above with nothing but zeros.
  EXPECT_GT(loud, 1000);
  // Far past full scale: clipped, never wrapped round to the other sign.
  for (const bool eightBit : {false, true}) {
    const std::string base = render(eightBit ? "--8bit" : "");
    // 24 dB is a factor of about 15.85. A sample of 3,000 would become about 47,500, which must
    // stop at 32,767. Wrapped to 16 bits it would be about -18,000, and the sign check below would
    // catch that.
    const std::string hot = render(eightBit ? "--8bit --gain 24" : "--gain 24");
    int clipped = 0;
    for (std::size_t i = 0; i < base.size() / (eightBit ? 1 : 2); ++i) {
      // 8-bit WAV samples are unsigned with silence at 128, so taking 128 away gives the signed
      // range -128 to 127.
      const int b = eightBit ? static_cast<std::uint8_t>(base[i]) - 128 : s16(base, i);
      const int h = eightBit ? static_cast<std::uint8_t>(hot[i]) - 128 : s16(hot, i);
      // A zero in the base is let through, since the fraction it lost may turn up with either sign
      // once amplified.
      ASSERT_TRUE(b == 0 || (b > 0) == (h > 0)) << i << ": " << b << " became " << h;
      clipped += h == (eightBit ? 127 : 32767) || h == (eightBit ? -128 : -32768);
    }
    // Shows that full scale was really reached. Otherwise the sign check would prove nothing about
    // clipping.
    EXPECT_GT(clipped, 100) << eightBit;
  }
}

TEST_F(MinimodCli, BadInputGivesOneLineAndExitCode2) {
  std::vector<std::uint8_t> refused = DemoSong().Build();
  refused.push_back(0);
  const fs::path bad = Write("trailing.mod", refused);  // refused with --strict only
  std::vector<std::uint8_t> cut = DemoSong().Build();
  // Keeps the 1,084-byte header and one pattern of 64 rows x 4 channels x 4 bytes, of the four
  // that the song uses.
  cut.resize(1084 + 1024);  // patterns missing
  const fs::path truncated = Write("cut.mod", cut);
  std::vector<std::uint8_t> packed = {'P', 'P', '2', '0'};
  // The sevens also fill the trailer, so by the layout in PowerPackerFile the file claims an
  // unpacked length of 0x070707, or 460,551 bytes.
  packed.resize(2000, 7);
  const fs::path pp = Write("packed.pp", packed);
  const fs::path good = Write("demo.mod", DemoSong().Build());
  // One byte more than 16 MiB.
  const fs::path huge = Write("huge.mod", std::vector<std::uint8_t>((16u << 20) + 1, 0));
  const fs::path wav = dir_ / "out.wav";
  // Each reason is a fragment that must occur in the message, so the wording around it may change.
  // The rates 101 and 6710887 lie just outside the range the message names. The info case with
  // --gain shows that an option of render is refused elsewhere.
  struct {
    std::string args;
    std::string reason;
  } const cases[] = {
      {"info " + (dir_ / "missing.mod").string(), "no such file"},
      {"info " + dir_.string(), "directory"},
      {"info " + huge.string(), "too large"},
      {"info --strict " + bad.string(), "size"},
      {"render --strict " + bad.string() + " -o " + wav.string(), "size"},
      {"info " + truncated.string(), "too short"},
      {"info " + pp.string(), "PowerPacker file: unpacked length"},
      {"render " + good.string() + " -o " + wav.string() + " --replay amiga", "--replay"},
      {"render " + good.string() + " -o " + wav.string() + " --rate 101", "102..6710886"},
      {"render " + good.string() + " -o " + wav.string() + " --rate 6710887", "102..6710886"},
      {"render " + good.string() + " -o " + wav.string() + " --seconds -1", "--seconds"},
      {"render " + good.string() + " -o " + wav.string() + " --gain 25", "--gain"},
      {"render " + good.string() + " -o " + wav.string() + " --gain loud", "--gain"},
      {"render " + good.string() + " -o " + wav.string() + " --threads 3", "--threads"},
      {"info " + good.string() + " --gain 6", "--gain"},
      {"render " + good.string() + " -o " + (dir_ / "no" / "such" / "dir.wav").string(), "cannot write"},
      {"render " + good.string(), "--output"},
      {"plays " + good.string(), "plays"},
      {"play --strict " + bad.string(), "size"},
      {"", "info, render or play"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Run(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // The first newline must be the last character. Empty output would pass this line, as both
    // sides wrap to the same largest value, but the search for the reason above rules that out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
    // No case may create the output, and since the name is shared, a file left by one case would
    // also fail those after it.
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_FALSE(fs::exists(dir_ / "out.wav.part"));
  }
}

// Where -o may point. A tenth of a second of 16-bit stereo at 44,100 Hz: a
// 44-byte header and 17,640 bytes of sound.
TEST_F(MinimodCli, RenderOutputTargets) {
  constexpr std::size_t kWavBytes = 44 + 4410 * 4;
  const fs::path mod = Write("demo.mod", DemoSong().Build());
  // Read before any case runs, so later comparisons are against the untouched module.
  const std::string input = Slurp(mod);
  auto isWav = [](const std::string& bytes) { return bytes.size() == kWavBytes && bytes.rfind("RIFF", 0) == 0; };
  struct Case {
    std::string name;
    // Runs after the directory has been cleared for the case and just before the program starts.
    // The check then receives the result of that run.
    std::function<std::string()> setUp;  // returns the -o value
    int code;
    std::function<void(const Result&)> check;
  };
  const fs::path out = dir_ / "out.wav";
  // Declared before the table because its lambdas hold references to these two and use them when
  // the loop runs.
  std::string fromFifo;
  std::thread fifoReader;
  const Case cases[] = {
      {"a new file", [&] { return out.string(); }, 0,
       [&](const Result&) {
         EXPECT_TRUE(isWav(Slurp(out)));
         EXPECT_FALSE(fs::exists(dir_ / "out.wav.part"));
       }},
      {"an existing file is replaced",
       [&] {
         WriteFile(out, {1, 2, 3});
         return out.string();
       },
       0, [&](const Result&) { EXPECT_TRUE(isWav(Slurp(out))); }},
      {"the input module", [&] { return mod.string(); }, 2,
       [&](const Result& r) {
         EXPECT_NE(r.err.find("input"), std::string::npos) << r.err;
         EXPECT_EQ(Slurp(mod), input);
       }},
      {"a hard link to the input",
       [&] {
         // A second name for the same file, so comparing paths would not reveal that the output is
         // the input.
         fs::create_hard_link(mod, dir_ / "same.mod");
         return (dir_ / "same.mod").string();
       },
       2, [&](const Result&) { EXPECT_EQ(Slurp(mod), input); }},
      {"a symbolic link to the input",
       [&] {
         fs::create_symlink(mod, dir_ / "link.mod");
         return (dir_ / "link.mod").string();
       },
       2, [&](const Result&) { EXPECT_EQ(Slurp(mod), input); }},
      {"a file whose .part name is the input",
       [&] {
         // The name x.wav itself is free. Only the temporary file would overwrite the module, so
         // checking the final name is not enough.
         fs::create_hard_link(mod, dir_ / "x.wav.part");
         return (dir_ / "x.wav").string();
       },
       2, [&](const Result&) { EXPECT_EQ(Slurp(dir_ / "x.wav.part"), input); }},
      {"a symbolic link: its target is written, the link stays",
       [&] {
         fs::create_directories(dir_ / "real");
         // The target is relative to the link's own directory and does not exist yet, so the link
         // dangles until the program writes through it.
         fs::create_symlink("real/target.wav", dir_ / "link.wav");
         return (dir_ / "link.wav").string();
       },
       0,
       [&](const Result&) {
         EXPECT_TRUE(fs::is_symlink(dir_ / "link.wav"));
         EXPECT_TRUE(isWav(Slurp(dir_ / "real" / "target.wav")));
         // The temporary name is formed from the link's target, so this is where a leftover would
         // lie.
         EXPECT_FALSE(fs::exists(dir_ / "real" / "target.wav.part"));
       }},
      {"a FIFO, written directly",
       [&] {
         const fs::path fifo = dir_ / "pipe.wav";
         EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
         // The reader must be started before the program, because opening a FIFO for writing waits
         // for a reader. Slurp ends when the writer closes. The path is captured by value, as the
         // local is gone once setUp returns.
         fifoReader = std::thread([&fromFifo, fifo] { fromFifo = Slurp(fifo); });
         return fifo.string();
       },
       0,
       [&](const Result&) {
         // Unblocks the reader should minimod never have opened the FIFO.
         if (const int fd = open((dir_ / "pipe.wav").c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) close(fd);
         // The join has to come before fromFifo is read, as the thread writes it. A thread still
         // joinable when destroyed would end the whole test program.
         fifoReader.join();
         EXPECT_TRUE(isWav(fromFifo));
         EXPECT_FALSE(fs::exists(dir_ / "pipe.wav.part"));
       }},
      {"a character device, written directly", [&] { return std::string("/dev/null"); }, 0,
       [&](const Result&) {
         EXPECT_FALSE(fs::exists("/dev/null.part"));
         // A render that moved a finished file over the name would have replaced the device.
         EXPECT_TRUE(fs::is_character_file("/dev/null"));
       }},
      {"a full device: the write error, and no success", [&] { return std::string("/dev/full"); }, 2,
       [&](const Result& r) { EXPECT_NE(r.err.find("write error"), std::string::npos) << r.err; }},
      {"- is standard output", [&] { return std::string("-"); }, 0,
       [&](const Result& r) { EXPECT_TRUE(isWav(r.out)); }},
      {"a read-only file is refused",
       [&] {
         WriteFile(out, {1, 2, 3});
         // Replacing a file by renaming needs write permission on its directory, not on the file,
         // so the system alone would not protect this one.
         fs::permissions(out, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return out.string();
       },
       2,
       [&](const Result& r) {
         EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
         EXPECT_EQ(Slurp(out), std::string("\x01\x02\x03"));
         EXPECT_FALSE(fs::exists(dir_ / "out.wav.part"));
       }},
      {"a directory is refused", [&] { return dir_.string(); }, 2, [&](const Result&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the last case left, apart from the module that all cases read. Removing a hard
    // or symbolic link to it takes away only the extra name.
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path() != mod) {
        std::error_code ec;
        // Gives write permission back before removal. The call follows symbolic links, and for one
        // whose target has already been removed it fails, so the error goes into ec instead of
        // being thrown.
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(entry.path());
      }
    const std::string target = c.setUp();
    const Result r = Run("render " + mod.string() + " --seconds 0.1 -o " + target);
    EXPECT_EQ(r.code, c.code) << r.err;
    c.check(r);
  }
}

// Ctrl-C, SIGTERM or SIGHUP during a long render: the .part file goes and
// nothing is left; the exit code is 128 + the signal.
TEST_F(MinimodCli, RenderInterruptedLeavesNothing) {
  const fs::path mod = Write("demo.mod", DemoSong().Build());
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const fs::path wav = dir_ / "long.wav", part = dir_ / "long.wav.part";
    // Hours of work at the highest rate: it is still running when the signal comes.
    const pid_t pid =
        StartMinimod(dir_ / "run", "",
                     "render " + mod.string() + " -o " + wav.string() + " --seconds 600 --rate 6000000 --mono --8bit");
    // Must stop on failure: kill with -1 would signal every process the user may reach, and with 0
    // the test's own process group.
    ASSERT_GT(pid, 0);
    // The .part file shows that rendering has begun. A signal sent earlier could end the program
    // before there was anything to clean up.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(part); })) << SlurpFile(dir_ / "run" / "stderr.txt");
    kill(pid, signal);
    // SIGINT gives 130, SIGTERM 143 and SIGHUP 129. Waiting comes before the file checks, since
    // the program removes its file on the way out.
    EXPECT_EQ(WaitForExit(pid), 128 + signal);
    // The next signal uses the same names, so a leftover here would also make its wait succeed
    // before its own render had started.
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(wav));
  }
}

TEST_F(MinimodCli, VersionIsTheProjectsVersion) {
  const Result r = Run("--version");
  EXPECT_EQ(r.code, 0);
  // Compares the whole output, so an extra line or a missing newline fails too.
  EXPECT_EQ(r.out, std::string("minimod ") + QUELM_VERSION + "\n");
}

}  // namespace
}  // namespace quelm::testing

// The minimod program: info's JSON, render's WAV file and the refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "fixture_modules.h"
#include "run_minimod.h"

namespace quelm::testing {
namespace {

namespace fs = std::filesystem;

using Result = MinimodResult;

class MinimodCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(QUELM_BINARY_DIR) / "test_tmp" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  fs::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) { return WriteFile(dir_ / name, bytes); }
  static std::string Slurp(const fs::path& p) { return SlurpFile(p); }
  Result Run(const std::string& args) { return RunMinimod(dir_, "", args); }

  fs::path dir_;
};

TEST_F(MinimodCli, Help) {
  const Result r = Run("--help");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("render"), std::string::npos);
  EXPECT_NE(Run("render --help").out.find("--8bit"), std::string::npos);
}

TEST_F(MinimodCli, InfoPrintsTheLoadedSongAsJson) {
  ModWriter w = DemoSong();
  w.title = "caf\xe9\x01\"tune";  // any bytes: Latin-1, a control character, a quote
  const Result r = Run("info " + Write("demo.mod", w.Build()).string());
  ASSERT_EQ(r.code, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  const std::vector<std::string> keys = {"loaded",   "title",     "channels", "samples",          "patterns",
                                         "song_length", "restart", "orders", "default_panning",  "sample_info",
                                         "format",   "signature", "replay",   "duration_seconds", "duration_complete",
                                         "warnings"};
  EXPECT_EQ(j.size(), keys.size());
  for (const auto& k : keys) EXPECT_TRUE(j.contains(k)) << k;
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
  EXPECT_EQ(j["replay"], "protracker");
  EXPECT_EQ(j["warnings"], nlohmann::json::array());
  EXPECT_EQ(j["duration_complete"], true);
  EXPECT_GT(j["duration_seconds"].get<double>(), 0.0);
  EXPECT_EQ(j["default_panning"], nlohmann::json({0, 255, 255, 0}));
  ASSERT_EQ(j["sample_info"].size(), 31u);
  const auto& s4 = j["sample_info"][3];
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
    std::uint32_t rate, channels, bits, dataBytes;
  } const cases[] = {
      {"--seconds 1", 44'100, 2, 16, 44'100 * 4},
      {"--seconds 0.5 --rate 8000 --mono --8bit", 8'000, 1, 8, 4'000},
      {"--seconds 0.3 --rate 22050 --mono", 22'050, 1, 16, 6'615 * 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const fs::path wav = dir_ / "out.wav";
    const Result r = Run("render " + mod.string() + " -o " + wav.string() + " " + c.options);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;  // no progress bar when stderr is not a terminal
    const std::string bytes = Slurp(wav);
    ASSERT_EQ(bytes.size(), 44u + c.dataBytes);
    auto u32 = [&](std::size_t at) {
      std::uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
      return v;
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(4), 36 + c.dataBytes);
    EXPECT_EQ(u32(20) & 0xFFFF, 1u);  // PCM
    EXPECT_EQ(u32(22) & 0xFFFF, c.channels);
    EXPECT_EQ(u32(24), c.rate);
    EXPECT_EQ(u32(34) & 0xFFFF, c.bits);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(u32(40), c.dataBytes);
    EXPECT_FALSE(fs::exists(dir_ / "out.wav.part"));
  }
}

TEST_F(MinimodCli, BadInputGivesOneLineAndExitCode2) {
  std::vector<std::uint8_t> refused = DemoSong().Build();
  refused.push_back(0);
  const fs::path bad = Write("trailing.mod", refused);  // refused with --strict only
  std::vector<std::uint8_t> cut = DemoSong().Build();
  cut.resize(1084 + 1024);  // patterns missing
  const fs::path truncated = Write("cut.mod", cut);
  std::vector<std::uint8_t> packed = {'P', 'P', '2', '0'};
  packed.resize(2000, 7);
  const fs::path pp = Write("packed.pp", packed);
  const fs::path good = Write("demo.mod", DemoSong().Build());
  const fs::path wav = dir_ / "out.wav";
  struct {
    std::string args;
    std::string reason;
  } const cases[] = {
      {"info " + (dir_ / "missing.mod").string(), "no such file"},
      {"info " + dir_.string(), "directory"},
      {"info --strict " + bad.string(), "size"},
      {"render --strict " + bad.string() + " -o " + wav.string(), "size"},
      {"info " + truncated.string(), "too short"},
      {"info " + pp.string(), "PowerPacker-compressed file: unpack it first"},
      {"render " + good.string() + " -o " + wav.string() + " --replay amiga", "--replay"},
      {"render " + good.string() + " -o " + wav.string() + " --rate 101", "102..6710886"},
      {"render " + good.string() + " -o " + wav.string() + " --rate 6710887", "102..6710886"},
      {"render " + good.string() + " -o " + wav.string() + " --seconds -1", "--seconds"},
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
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_FALSE(fs::exists(dir_ / "out.wav.part"));
  }
}

}  // namespace
}  // namespace quelm::testing

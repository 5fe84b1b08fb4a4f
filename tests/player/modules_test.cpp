// Real modules (read from the shared test folder, skipped when it is
// missing) and a golden render of the fixture songs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "fixture_modules.h"
#include "player_test_util.h"

namespace quelm::testing {
namespace {

namespace fs = std::filesystem;

TEST(RealModules, LoadOrAreRefusedCleanlyAndRenderWithoutFault) {
  const fs::path dir = ModulesDir();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no modules folder at " << dir;
  // Refused by the exact size rule (trailing bytes, truncated or packed files,
  // or a layout that only fits with a count the signature does not give).
  const std::set<std::string> refused = {
      "CV_BOSS.MOD",
      "TDZ3.MOD",
      "essai_18.mod",
      "gidion_graveland.mod",
      "kingdomofpleasure.mod",
      "mod.loving_is_easy.pp",
      "pattern_loop_octalyser.mod",
      "vampire.mod",
      "APATHY.MOD",    // 9 trailing bytes
      "acidfunk.wow",  // Mod's Grave: 8 channels under "M.K.", one byte off that size
      "WOC92.NRU",
      "fairli.mod",                            // sample headers or sample data in another tracker's form
      "dragonf.mod",                           // 15-sample file whose order list names unsaved patterns
      "pattern_jump_octalyser_break.mod",      // CD61: not in the intro's signature table
      "pattern_loop_octalyser_breakjump.mod",  // CD61
      "pattern_loop_dt_breakjump.mod"};        // FA04: Digital Tracker's four-byte gap before the patterns
  // Row 0 jumps to itself (B00) and its note has no sample: silent for ever.
  const std::set<std::string> silent = {"openmpt_unittest.mod"};
  auto m = std::make_unique<TMiniMOD>();
  std::vector<std::uint8_t> block(m->BufferBytes);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "README.md" || name == "SOURCES.tsv") continue;
    SCOPED_TRACE(name);
    ++files;
    const bool loaded = m->LoadModule(ReadFile(entry.path()));
    EXPECT_EQ(loaded, refused.count(name) == 0) << m->DescribeRefusal();
    if (!loaded) {
      EXPECT_FALSE(m->Loaded);
      continue;
    }
    m->ResetReplay();
    bool sound = false;
    for (int b = 0; b < 54; ++b) {  // 10 s
      m->RenderBuffer(block);
      for (std::size_t i = 0; i < block.size() && !sound; i += 2) sound = block[i] != 0 || block[i + 1] != 0;
    }
    EXPECT_EQ(sound, silent.count(name) == 0);
  }
  EXPECT_GE(files, 60);
}

std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes, std::uint64_t h = 1469598103934665603ull) {
  for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

std::uint64_t RenderHash(const std::vector<std::uint8_t>& image, std::uint32_t rate, bool stereo, bool bits16,
                         int blocks, const TModSoundOptions& sound = kModIntroSound,
                         TModReplay replay = TModReplay::kIntro) {
  auto m = std::make_unique<TMiniMOD>();
  EXPECT_TRUE(m->SetFormat(rate, stereo, bits16));
  m->SetSoundOptions(sound);
  m->Replay = replay;
  EXPECT_TRUE(m->LoadModule(image));
  m->ResetReplay();
  std::vector<std::uint8_t> block(m->BufferBytes);
  std::uint64_t h = 1469598103934665603ull;
  for (int b = 0; b < blocks; ++b) {
    m->RenderBuffer(block);
    h = Fnv1a(block, h);
  }
  return h;
}

// Hashes of fixture renders in tests/golden/minimod_render.txt. Any change to
// a single output sample shows here; QUELM_UPDATE_GOLDEN=1 rewrites the file.
TEST(GoldenRender, FixtureSongsRenderAsBefore) {
  const auto seeds = SeedModules();
  std::map<std::string, std::uint64_t> actual;
  for (const auto& [name, image] : seeds) actual[name + " 44100 stereo 16"] = RenderHash(image, 44'100, true, true, 60);
  const auto demo = DemoSong().Build();
  actual["demo.mod 44100 stereo 8"] = RenderHash(demo, 44'100, true, false, 60);
  actual["demo.mod 22050 mono 16"] = RenderHash(demo, 22'050, false, true, 30);
  actual["demo.mod 8000 mono 8"] = RenderHash(demo, 8'000, false, false, 12);
  // The listener's sound (the A1200 model) and the other modes, under the ProTracker rules.
  constexpr std::pair<const char*, TModSoundOptions> kModes[] = {
      {"listener", kModListenerSound},
      {"a500", {TModInterpolation::kNone, TModAmiga::kA500, 70, 65'536}},
      {"cubic", {TModInterpolation::kCubic, TModAmiga::kOff, 20, 65'536}},
      {"linear", {TModInterpolation::kLinear, TModAmiga::kOff, 0, 65'536}},
  };
  for (const auto& [name, sound] : kModes)
    actual[std::string("demo.mod 44100 stereo 16 protracker ") + name] =
        RenderHash(demo, 44'100, true, true, 30, sound, TModReplay::kProTracker);

  const fs::path file = fs::path(QUELM_SOURCE_DIR) / "tests" / "golden" / "minimod_render.txt";
  if (const char* update = std::getenv("QUELM_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
    fs::create_directories(file.parent_path());
    std::ofstream out(file);
    for (const auto& [key, hash] : actual) out << std::hex << hash << ' ' << key << '\n';
    GTEST_SKIP() << "rewrote " << file;
  }
  std::ifstream in(file);
  ASSERT_TRUE(in) << "missing " << file << " (run with QUELM_UPDATE_GOLDEN=1)";
  std::map<std::string, std::uint64_t> expected;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::uint64_t hash = 0;
    fields >> std::hex >> hash >> std::ws;
    std::string key;
    std::getline(fields, key);
    expected[key] = hash;
  }
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace quelm::testing

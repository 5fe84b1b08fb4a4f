// minimod against its peer on real modules (read from the shared test folder,
// skipped when it is missing), each played with the rules the file chooses;
// peer_compare.h says what is compared. The quirk modules from OpenMPT's
// ProTracker test cases each test one rule; the rest are ordinary songs.
// Modules that are known to differ are named with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <sstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/minimod.h"
#include "peer_compare.h"
#include "player_test_util.h"

namespace quelm::testing {
namespace {

namespace fs = std::filesystem;

// Modules of the shared set that the ProTracker profile does not match, and why.
const std::map<std::string, std::string> kKnownOff = {
    {"VibratoReset.mod",
     "channel by channel: the tremolo channel differs (onsets 0.49): with volume ramping off the peer still "
     "slides each tremolo volume linearly across the whole tick (not Axy or Cxx) and keeps the tremolo's "
     "fraction of a volume step, where this mixer changes a whole volume at the tick"},
    {"PatternJump.mod", "only six rows long: too few onsets to compare"},
    // The two below play the same rows at the same frames as the peer; they
    // differ in where the song is taken to end. Both end, for the peer, at
    // a pattern loop's jump back (E6x) into rows that an earlier loop or
    // jump already played, where this song walk counts every row read while
    // a loop runs as part of the song. The rule that would fix them: a loop
    // that jumps back into rows played before it began ends the song.
    {"pattern_loop_octalyser.mod",
     "length 1.43 s against 1.19 s: after row 5's E61 (back to row 0, which channel 2's E62 loop already "
     "replayed) this walk plays rows 0 and 1 once more; the mix itself: a bare square wave whose edges fall a "
     "frame apart from the peer's (16.16 steps against its finer ones), onsets 0.5 of too few to count"},
    {"openmpt_unittest.mod",
     "silent in both (row 0 jumps to itself); length 2.88 s against 2.04 s: the peer ends at row 3's E61 back "
     "to row 1 on the third pass, this walk plays five rows more"},
};

// The quirk modules, one ProTracker rule each: the core of the comparison.
constexpr std::array<const char*, 13> kQuirkModules = {
    "AmigaLimitsFinetune.mod", "ArpWraparound.mod", "DelayBreak.mod",     "finetune.mod",    "NoteDelay-NextRow.mod",
    "PatLoop-Break.mod",       "PatternJump.mod",   "PortaSmpChange.mod", "PortaTarget.mod", "PTInstrSwap.mod",
    "PTRetrigger.mod",         "ptoffset.mod",      "VibratoReset.mod"};

class ProTrackerQuirk : public ::testing::TestWithParam<const char*> {};

TEST_P(ProTrackerQuirk, MatchesLibopenmpt) {
  const fs::path file = ModulesDir() / GetParam();
  if (!fs::exists(file)) GTEST_SKIP() << "no " << file;
  const ModuleReport r = CompareWithPeer(ReadFile(file));
  if (const auto off = kKnownOff.find(GetParam()); off != kKnownOff.end() && !r.matches)
    GTEST_SKIP() << "known to differ: " << off->second << "; " << r.symptom;
  EXPECT_TRUE(r.matches) << r.symptom;
}

INSTANTIATE_TEST_SUITE_P(PeerComparison, ProTrackerQuirk, ::testing::ValuesIn(kQuirkModules), [](const auto& param) {
  std::string name = param.param;
  name = name.substr(0, name.find('.'));
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

TEST(PeerComparison, SharedModulesMatchLibopenmptOrAreNamed) {
  const fs::path dir = ModulesDir();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no modules folder at " << dir;
  int matched = 0, total = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "README.md" || name == "SOURCES.tsv") continue;
    ++total;
    SCOPED_TRACE(name);
    const ModuleReport r = CompareWithPeer(ReadFile(entry.path()));
    if (r.matches) ++matched;
    std::printf("%-36s %-22s %s %s\n", name.c_str(), r.tracker.c_str(), r.matches ? "match" : "OFF  ",
                r.symptom.c_str());
    EXPECT_TRUE(r.matches || kKnownOff.count(name) != 0) << r.symptom;
  }
  std::printf("%d of %d modules match their peer\n", matched, total);
}

// The tracker minimod names for each shared module, against libopenmpt's
// "tracker" line: the first of these texts that the line begins with gives the
// family. NoiseRunner files are the exception: Debian's libopenmpt takes them
// for "M.K." files (it names WOC92.NRU "Scream Tracker").
TEST(PeerComparison, TrackersNamedAsLibopenmptNamesThem) {
  const fs::path dir = ModulesDir();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no modules folder at " << dir;
  const std::vector<std::pair<std::string, std::string>> kFamilies = {
      {"Generic ProTracker", "ProTracker"},
      {"ProTracker", "ProTracker"},
      {"Ultimate Soundtracker", "Ultimate Soundtracker"},
      {"Master Soundtracker", "Soundtracker"},
      {"Defjam Soundtracker", "Soundtracker"},
      {"SoundTracker", "Soundtracker"},
      {"D.O.C. SoundTracker", "Soundtracker"},
      {"NoiseTracker", "NoiseTracker"},
      {"Startrekker", "Startrekker"},
      {"Mod's Grave", "Mod's Grave"},
      {"Generic MOD-compatible Tracker", "FastTracker"},
      {"TakeTracker", "TakeTracker"},
      {"Octalyser", "Octalyser"},
      {"Digital Tracker", "Digital Tracker"},
  };
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "README.md" || name == "SOURCES.tsv") continue;
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> image = ReadFile(entry.path());
    auto m = std::make_unique<TMiniMOD>();
    m->StrictLoad = false;
    if (!m->LoadModule(image) || m->Tracker == TModTracker::kNoiseRunner) continue;
    std::ostringstream log;
    openmpt::module peer(image, log);
    const std::string line = peer.get_metadata("tracker");
    std::string family = "?";
    for (const auto& [prefix, f] : kFamilies) {
      if (line.rfind(prefix, 0) == 0) {
        family = f;
        break;
      }
    }
    EXPECT_EQ(TrackerName(m->Tracker), family) << "libopenmpt: " << line;
  }
}

}  // namespace
}  // namespace quelm::testing

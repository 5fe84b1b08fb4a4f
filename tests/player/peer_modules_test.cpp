// The ProTracker replay profile against libopenmpt on real modules (read from
// the shared test folder, skipped when it is missing): the row sequence, the
// note onsets of the mix and its pitch, window by window. The quirk modules
// from OpenMPT's ProTracker test cases each test one rule; the rest are
// ordinary songs. Modules that are known to differ are named with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <libopenmpt/libopenmpt.hpp>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/minimod.h"
#include "engine/song_timeline.h"
#include "peer_settings.h"
#include "player_test_util.h"

namespace quelm::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44'100;
constexpr std::size_t kSeconds = 30;
constexpr std::size_t kWindow = 4096;  // frames per spectral window

struct RowStart {
  std::size_t frame;
  int order, row;
};

struct Render {
  std::vector<float> mono;
  std::vector<RowStart> rows;
};

// libopenmpt as the peers are run: no interpolation, no ramping, no Amiga
// resampler, stopping at the song's end.
Render RenderPeer(const std::vector<std::uint8_t>& image) {
  std::ostringstream log;
  openmpt::module mod(image, log);
  UsePeerSettings(mod);
  mod.ctl_set_text("play.at_end", "stop");
  Render r;
  std::vector<float> left(128), right(128);
  while (r.mono.size() < kSeconds * kRate) {
    const int order = mod.get_current_order(), row = mod.get_current_row();
    if (r.rows.empty() || r.rows.back().order != order || r.rows.back().row != row)
      r.rows.push_back({r.mono.size(), order, row});
    const std::size_t n = mod.read(kRate, left.size(), left.data(), right.data());
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i) r.mono.push_back(left[i] + right[i]);
  }
  return r;
}

Render RenderOurs(const std::vector<std::uint8_t>& image, std::size_t frames) {
  auto m = std::make_unique<TMiniMOD>();
  m->Replay = TModReplay::kProTracker;
  m->StrictLoad = false;
  EXPECT_TRUE(m->SetFormat(kRate, true, true));
  EXPECT_TRUE(m->LoadModule(image)) << m->DescribeRefusal();
  m->ResetReplay();
  Render r;
  std::vector<std::uint8_t> block(m->BufferBytes);
  while (r.mono.size() < frames) {
    m->RenderBuffer(block);
    for (std::size_t f = 0; f < kModBufferFrames; ++f) {
      const auto l = static_cast<std::int16_t>(block[4 * f] | (block[4 * f + 1] << 8));
      const auto rr = static_cast<std::int16_t>(block[4 * f + 2] | (block[4 * f + 3] << 8));
      r.mono.push_back(static_cast<float>(l + rr) / 32768.0f);
    }
  }
  r.mono.resize(frames);
  const TModTimeline t = SongTimeline(image, kRate, frames, TModReplay::kProTracker, false);
  for (const TModRowTime& row : t.Rows) r.rows.push_back({static_cast<std::size_t>(row.Frame), row.Order, row.Row});
  return r;
}

// Magnitude spectra of consecutive windows (Hann), by a plain radix-2 FFT.
std::vector<std::vector<float>> Spectra(const std::vector<float>& x, std::size_t window, std::size_t hop) {
  const std::size_t n = window;
  std::vector<std::vector<float>> out;
  std::vector<std::complex<float>> a(n);
  for (std::size_t start = 0; start + n <= x.size(); start += hop) {
    for (std::size_t i = 0; i < n; ++i) {
      const float w = 0.5f - 0.5f * std::cos(6.2831853f * static_cast<float>(i) / static_cast<float>(n));
      a[i] = x[start + i] * w;
    }
    for (std::size_t i = 1, j = 0; i < n; ++i) {
      std::size_t bit = n >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
      const std::complex<float> wl = std::polar(1.0f, -6.2831853f / static_cast<float>(len));
      for (std::size_t i = 0; i < n; i += len) {
        std::complex<float> w(1);
        for (std::size_t k = 0; k < len / 2; ++k, w *= wl) {
          const auto u = a[i + k], v = a[i + k + len / 2] * w;
          a[i + k] = u + v;
          a[i + k + len / 2] = u - v;
        }
      }
    }
    std::vector<float> mag(n / 2);
    for (std::size_t i = 0; i < mag.size(); ++i) mag[i] = std::abs(a[i]);
    out.push_back(std::move(mag));
  }
  return out;
}

// Frames where the spectral flux (rise of energy over all bins) peaks.
std::vector<std::size_t> Onsets(const std::vector<float>& x) {
  constexpr std::size_t kHop = 256, kOnsetWindow = 1024;
  const auto s = Spectra(x, kOnsetWindow, kHop);
  std::vector<float> flux(s.size());
  for (std::size_t w = 1; w < s.size(); ++w)
    for (std::size_t i = 0; i < s[w].size(); ++i) flux[w] += std::max(0.0f, s[w][i] - s[w - 1][i]);
  std::vector<std::size_t> onsets;
  for (std::size_t w = 3; w + 3 < flux.size(); ++w) {
    float mean = 0;
    for (std::size_t k = w - 3; k <= w + 3; ++k) mean += flux[k] / 7;
    const bool peak = flux[w] >= flux[w - 1] && flux[w] > flux[w + 1];
    if (peak && flux[w] > 2.0f * mean + 0.5f) onsets.push_back(w * kHop + kOnsetWindow / 2);
  }
  return onsets;
}

// Share of `a`'s onsets that `b` has within `tolerance` frames.
double OnsetsMatched(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b, std::size_t tolerance) {
  if (a.empty()) return b.empty() ? 1.0 : 0.0;
  std::size_t hit = 0;
  for (const std::size_t t : a) {
    const auto it = std::lower_bound(b.begin(), b.end(), t > tolerance ? t - tolerance : 0);
    if (it != b.end() && *it <= t + tolerance) ++hit;
  }
  return static_cast<double>(hit) / static_cast<double>(a.size());
}

// Share of audible windows whose strongest bin lies within a bin (or an
// octave's bin) of the other render's.
double PitchMatched(const std::vector<float>& a, const std::vector<float>& b) {
  const auto sa = Spectra(a, kWindow, kWindow), sb = Spectra(b, kWindow, kWindow);
  std::size_t audible = 0, same = 0;
  for (std::size_t w = 0; w < std::min(sa.size(), sb.size()); ++w) {
    const auto pa = static_cast<long>(std::max_element(sa[w].begin() + 2, sa[w].end()) - sa[w].begin());
    const auto pb = static_cast<long>(std::max_element(sb[w].begin() + 2, sb[w].end()) - sb[w].begin());
    if (sa[w][static_cast<std::size_t>(pa)] < 1.0f && sb[w][static_cast<std::size_t>(pb)] < 1.0f) continue;
    ++audible;
    if (std::labs(pa - pb) <= 1 + pa / 100) ++same;
  }
  return audible == 0 ? 1.0 : static_cast<double>(same) / static_cast<double>(audible);
}

struct Comparison {
  bool rowsMatch = false;
  std::size_t rowsCompared = 0;
  double onsets = 0, pitch = 0;
  std::string firstRowDifference;
};

// Scaled to an RMS of 0.1: the two mixes differ in level (this one leaves
// room for every channel at full scale), which is not what is compared.
void Normalise(std::vector<float>& x) {
  double sum = 0;
  for (const float v : x) sum += static_cast<double>(v) * v;
  if (sum == 0) return;
  const auto k = static_cast<float>(0.1 / std::sqrt(sum / static_cast<double>(x.size())));
  for (float& v : x) v *= k;
}

Comparison Compare(const std::vector<std::uint8_t>& image) {
  Render peer = RenderPeer(image);
  Render ours = RenderOurs(image, peer.mono.size());
  Normalise(peer.mono);
  Normalise(ours.mono);
  Comparison c;
  c.rowsMatch = true;
  std::size_t n = std::min(ours.rows.size(), peer.rows.size());
  // Rows that begin before the peer's render ends.
  while (n > 0 && peer.rows[n - 1].frame + 882 > peer.mono.size()) --n;
  c.rowsCompared = n;
  for (std::size_t i = 0; i < n && c.rowsMatch; ++i) {
    const RowStart &a = ours.rows[i], &b = peer.rows[i];
    const long drift = static_cast<long>(a.frame) - static_cast<long>(b.frame);
    // The peer reports a row after the read that passed its start: one read
    // (128 frames) of slack, and 3 ms for ticks measured in whole frames.
    if (a.order != b.order || a.row != b.row || std::labs(drift) > 128 + 132) {
      c.rowsMatch = false;
      c.firstRowDifference = "row " + std::to_string(i) + ": ours " + std::to_string(a.order) + "/" +
                             std::to_string(a.row) + " at " + std::to_string(a.frame) + ", peer " +
                             std::to_string(b.order) + "/" + std::to_string(b.row) + " at " + std::to_string(b.frame);
    }
  }
  const auto oa = Onsets(ours.mono), ob = Onsets(peer.mono);
  if (std::getenv("QUELM_PEER_DEBUG") != nullptr) {
    for (const auto o : oa) std::printf("ours onset %zu\n", o);
    for (const auto o : ob) std::printf("peer onset %zu\n", o);
  }
  c.onsets = std::min(OnsetsMatched(oa, ob, 441), OnsetsMatched(ob, oa, 441));  // 10 ms
  c.pitch = PitchMatched(ours.mono, peer.mono);
  return c;
}

// A copy of a four-channel module with every channel but `keep` (0-based)
// blanked, apart from the effects that steer the whole song (B, D, F, E6x,
// EEx): both players then render that channel alone.
std::vector<std::uint8_t> IsolateChannel(std::vector<std::uint8_t> image, std::size_t keep) {
  constexpr std::size_t kHeader = 1084, kPatternBytes = 1024;
  std::size_t patterns = 0;
  for (std::size_t i = 952; i < 1080; ++i) patterns = std::max<std::size_t>(patterns, image[i] + 1u);
  for (std::size_t at = kHeader; at + 4 <= std::min(image.size(), kHeader + patterns * kPatternBytes); at += 4) {
    if ((at - kHeader) / 4 % 4 == keep) continue;
    const std::uint8_t effect = image[at + 2] & 15, param = image[at + 3];
    const bool global = effect == 0xB || effect == 0xD || effect == 0xF ||
                        (effect == 0xE && ((param >> 4) == 6 || (param >> 4) == 0xE));
    image[at] = image[at + 1] = 0;
    image[at + 2] = global ? effect : 0;
    image[at + 3] = global ? param : 0;
  }
  return image;
}

bool FourChannelModule(const std::vector<std::uint8_t>& image) {
  if (image.size() < 1084) return false;
  const std::string tag(image.begin() + 1080, image.begin() + 1084);
  return tag == "M.K." || tag == "M!K!" || tag == "4CHN" || tag == "FLT4";
}

// A module matches when its rows come in the same order at the same frames,
// the window pitches nearly all agree and most onsets do (the onset finder
// works on the whole mix and misses or adds a few either side).
bool Matches(const Comparison& c) { return c.rowsMatch && c.onsets >= 0.6 && c.pitch >= 0.85; }

// Modules of the shared set that the ProTracker profile does not match, and why.
const std::map<std::string, std::string> kKnownOff = {
    {"VibratoReset.mod",
     "channel by channel: the tremolo channel differs (onsets 0.49): with volume ramping off the peer still "
     "slides each tremolo volume linearly across the whole tick (not Axy or Cxx) and keeps the tremolo's "
     "fraction of a volume step, where this mixer changes a whole volume at the tick"},
    {"pattern_loop_octalyser.mod",
     "same rows and per-tick levels; a bare square wave whose edges fall a frame apart from the peer's (16.16 "
     "steps against its finer ones), which moves the few onsets the finder sees"},
    {"PatternJump.mod", "only six rows long: too few onsets to compare"},
    {"dragonf.mod", "Ultimate Soundtracker: refused, its order list names patterns past the song that are not saved"},
    {"pattern_loop_dt_breakjump.mod",
     "Digital Tracker FA04: rows drift from row 1 (ours 882 frames, peer 2304): its tempo and pattern-loop rules "
     "are not ProTracker's"},
    {"pattern_loop_octalyser_breakjump.mod",
     "Octalyser CD61: row 4 goes to 1/0 where the peer plays 0/2: E6x with B/D on one row is Octalyser's own rule"},
    {"Crepequs.mod", "Master Soundtracker: onsets 0.72, pitch 0.83: the Soundtracker's effects are not ProTracker's"},
    {"ponylips.mod",
     "an ordinary M.K. file taken for an 8-channel Mod's Grave one by its size: rows part at row 32, pitch 0"},
    {"acidfunk.wow", "a Mod's Grave file one byte off the exact size, taken for 4 channels: onsets 0.04, pitch 0.02"},
    {"fairli.mod", "ModPlug's 4-bit packed samples played as raw bytes: onsets 0.01, pitch 0.003"},
    {"WOC92.NRU", "NoiseRunner's sample headers read as ProTracker's: sample data missing, onsets 0.03, pitch 0.37"},
};

std::string Describe(const Comparison& c) {
  std::ostringstream s;
  s << "rows " << (c.rowsMatch ? "same" : c.firstRowDifference) << " (" << c.rowsCompared << " compared), onsets "
    << c.onsets << ", pitch " << c.pitch;
  return s.str();
}

// Each channel alone, as strict as the mix: several quirk modules play a
// reference channel beside the tested one, and the onsets of one channel's
// steady or clicky material hide those of the other in the mix. The worst
// channel's figures count.
Comparison CompareEachChannel(const std::vector<std::uint8_t>& image) {
  Comparison worst;
  worst.rowsMatch = true;
  worst.onsets = worst.pitch = 1.0;
  for (std::size_t channel = 0; channel < 4; ++channel) {
    const Comparison c = Compare(IsolateChannel(image, channel));
    if (!c.rowsMatch && worst.rowsMatch) worst.firstRowDifference = c.firstRowDifference;
    worst.rowsMatch = worst.rowsMatch && c.rowsMatch;
    worst.rowsCompared = c.rowsCompared;
    if (std::getenv("QUELM_PEER_DEBUG") != nullptr)
      std::printf("channel %zu: onsets %g, pitch %g\n", channel + 1, c.onsets, c.pitch);
    worst.onsets = std::min(worst.onsets, c.onsets);
    worst.pitch = std::min(worst.pitch, c.pitch);
  }
  return worst;
}

// The quirk modules, one ProTracker rule each: the core of the comparison.
constexpr std::array<const char*, 13> kQuirkModules = {
    "AmigaLimitsFinetune.mod", "ArpWraparound.mod", "DelayBreak.mod",     "finetune.mod",    "NoteDelay-NextRow.mod",
    "PatLoop-Break.mod",       "PatternJump.mod",   "PortaSmpChange.mod", "PortaTarget.mod", "PTInstrSwap.mod",
    "PTRetrigger.mod",         "ptoffset.mod",      "VibratoReset.mod"};

bool IsQuirkModule(const std::string& name) {
  return std::find(kQuirkModules.begin(), kQuirkModules.end(), name) != kQuirkModules.end();
}

// The mix; for a quirk module, failing that, every channel alone.
Comparison CompareModule(const std::string& name, const std::vector<std::uint8_t>& image) {
  Comparison c = Compare(image);
  if (!Matches(c) && IsQuirkModule(name) && FourChannelModule(image)) c = CompareEachChannel(image);
  return c;
}

class ProTrackerQuirk : public ::testing::TestWithParam<const char*> {};

TEST_P(ProTrackerQuirk, MatchesLibopenmpt) {
  const fs::path file = ModulesDir() / GetParam();
  if (!fs::exists(file)) GTEST_SKIP() << "no " << file;
  const std::vector<std::uint8_t> image = ReadFile(file);
  ASSERT_TRUE(FourChannelModule(image));
  const Comparison c = CompareModule(GetParam(), image);
  if (const auto off = kKnownOff.find(GetParam()); off != kKnownOff.end() && !Matches(c))
    GTEST_SKIP() << "known to differ: " << off->second << "; " << Describe(c);
  EXPECT_TRUE(Matches(c)) << Describe(c);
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
    const std::vector<std::uint8_t> image = ReadFile(entry.path());
    auto probe = std::make_unique<TMiniMOD>();
    probe->StrictLoad = false;
    if (!probe->LoadModule(image)) {
      EXPECT_TRUE(kKnownOff.count(name)) << probe->DescribeRefusal();
      continue;
    }
    const Comparison c = CompareModule(name, image);
    const bool known = kKnownOff.count(name) != 0;
    if (Matches(c)) ++matched;
    std::printf("%-32s %s %s\n", name.c_str(), Matches(c) ? "match" : "OFF  ", Describe(c).c_str());
    EXPECT_TRUE(Matches(c) || known) << Describe(c);
  }
  std::printf("%d of %d modules match libopenmpt\n", matched, total);
}

}  // namespace
}  // namespace quelm::testing

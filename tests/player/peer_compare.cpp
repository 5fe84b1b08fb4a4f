#include "peer_compare.h"

#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <sstream>

#include "engine/minimod.h"
#include "engine/song_timeline.h"
#include "peer_settings.h"

namespace quelm::testing {
namespace {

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
  double seconds = 0;  // the song's length
};

// libopenmpt as the peers are run: no interpolation, no ramping, no Amiga
// resampler, stopping at the song's end.
Render RenderOpenmpt(const std::vector<std::uint8_t>& image) {
  std::ostringstream log;
  openmpt::module mod(image, log);
  UsePeerSettings(mod);
  mod.ctl_set_text("play.at_end", "stop");
  Render r;
  r.seconds = mod.get_duration_seconds();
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

// libxmp the same way: nearest-neighbour resampling, full separation, the
// song once. Its frames are its ticks.
Render RenderXmp(const std::vector<std::uint8_t>& image) {
  Render r;
  const xmp_context ctx = xmp_create_context();
  std::vector<std::uint8_t> copy = image;
  if (xmp_load_module_from_memory(ctx, copy.data(), static_cast<long>(copy.size())) != 0) {
    xmp_free_context(ctx);
    return r;
  }
  if (xmp_start_player(ctx, kRate, 0) == 0) {
    xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
    xmp_set_player(ctx, XMP_PLAYER_MIX, 100);
    xmp_frame_info fi{};
    while (r.mono.size() < kSeconds * kRate && xmp_play_frame(ctx) == 0) {
      xmp_get_frame_info(ctx, &fi);
      if (fi.loop_count > 0) break;
      r.seconds = fi.total_time / 1000.0;
      if (r.rows.empty() || r.rows.back().order != fi.pos || r.rows.back().row != fi.row)
        r.rows.push_back({r.mono.size(), fi.pos, fi.row});
      const auto* s = static_cast<const std::int16_t*>(fi.buffer);
      for (int i = 0; i + 1 < fi.buffer_size / 2; i += 2)
        r.mono.push_back(static_cast<float>(s[i] + s[i + 1]) / 32768.0f);
    }
    xmp_end_player(ctx);
  }
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return r;
}

Render RenderOurs(const std::vector<std::uint8_t>& image, std::size_t frames) {
  auto m = std::make_unique<TMiniMOD>();
  m->Replay = TModReplay::kAuto;
  m->StrictLoad = false;
  Render r;
  if (!m->SetFormat(kRate, true, true) || !m->LoadModule(image)) return r;
  m->ResetReplay();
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
  const TModTimeline t = SongTimeline(image, kRate, std::uint64_t{kRate} * 3600, TModReplay::kAuto, false);
  for (const TModRowTime& row : t.Rows) {
    if (row.Frame > frames) break;
    r.rows.push_back({static_cast<std::size_t>(row.Frame), row.Order, row.Row});
  }
  r.seconds = t.Complete ? static_cast<double>(t.EndFrame) / kRate : 0;
  return r;
}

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

// Scaled to an RMS of 0.1: the two mixes differ in level (this one leaves
// room for every channel at full scale), which is not what is compared.
void Normalise(std::vector<float>& x) {
  double sum = 0;
  for (const float v : x) sum += static_cast<double>(v) * v;
  if (sum == 0) return;
  const auto k = static_cast<float>(0.1 / std::sqrt(sum / static_cast<double>(x.size())));
  for (float& v : x) v *= k;
}

Comparison CompareRenders(Render peer, Render ours) {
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
  c.onsets = std::min(OnsetsMatched(oa, ob, 441), OnsetsMatched(ob, oa, 441));  // 10 ms
  c.pitch = PitchMatched(ours.mono, peer.mono);
  return c;
}

bool UseXmp(TModTracker tracker) { return tracker == TModTracker::kNoiseRunner; }

Comparison Compare(const std::vector<std::uint8_t>& image, bool xmp) {
  Render peer = xmp ? RenderXmp(image) : RenderOpenmpt(image);
  Render ours = RenderOurs(image, peer.mono.size());
  return CompareRenders(std::move(peer), std::move(ours));
}

// Where the loaded song's cells lie in the file, as the loader found them.
struct Layout {
  std::uint64_t offset = 0;  // 0: not stored as ProTracker's four-byte cells
  std::size_t channels = 0, patterns = 0;
  bool paired = false;
};

// A copy of the module with every channel but `keep` blanked, apart from the
// effects that steer the whole song (B, D, F, E6x, EEx): both players then
// render that channel alone.
std::vector<std::uint8_t> IsolateChannel(std::vector<std::uint8_t> image, const Layout& l, std::size_t keep) {
  const std::size_t patternBytes = l.channels * 256;
  for (std::size_t p = 0; p < l.patterns; ++p) {
    for (std::size_t row = 0; row < 64; ++row) {
      for (std::size_t c = 0; c < l.channels; ++c) {
        if (c == keep) continue;
        // FLT8 stores channels 1-4 of all 64 rows, then channels 5-8.
        const std::size_t at = l.offset + p * patternBytes +
                               (l.paired ? (c / 4) * 1024 + row * 16 + (c % 4) * 4 : (row * l.channels + c) * 4);
        if (at + 4 > image.size()) return image;
        const std::uint8_t effect = image[at + 2] & 15, param = image[at + 3];
        const bool global = effect == 0xB || effect == 0xD || effect == 0xF ||
                            (effect == 0xE && ((param >> 4) == 6 || (param >> 4) == 0xE));
        image[at] = image[at + 1] = 0;
        image[at + 2] = global ? effect : 0;
        image[at + 3] = global ? param : 0;
      }
    }
  }
  return image;
}

}  // namespace

std::string Describe(const Comparison& c) {
  std::ostringstream s;
  s << "rows " << (c.rowsMatch ? "same" : c.firstRowDifference) << " (" << c.rowsCompared << " compared), onsets "
    << c.onsets << ", pitch " << c.pitch;
  return s.str();
}

ModuleReport CompareWithPeer(const std::vector<std::uint8_t>& image) {
  ModuleReport r;
  auto probe = std::make_unique<TMiniMOD>();
  probe->StrictLoad = false;
  probe->Replay = TModReplay::kAuto;
  r.loaded = probe->LoadModule(image);
  if (!r.loaded) {
    r.refusal = probe->DescribeRefusal();
    r.symptom = "refused: " + r.refusal;
    return r;
  }
  r.tracker = std::string(TrackerName(probe->Tracker));
  const bool xmp = UseXmp(probe->Tracker);
  r.peer = xmp ? "libxmp" : "libopenmpt";
  const Render peer = xmp ? RenderXmp(image) : RenderOpenmpt(image);
  Render ours = RenderOurs(image, peer.mono.size());
  r.peerSeconds = peer.seconds;
  r.oursSeconds = ours.seconds;
  r.mix = CompareRenders(peer, std::move(ours));
  bool fits = Matches(r.mix);
  const Layout layout{probe->PatternOffset, probe->ChannelCount, probe->PatternCount, probe->PairedPatterns};
  if (!fits && layout.offset != 0) {
    // Each channel alone, as strict as the mix: a steady or clicky channel's
    // onsets hide those of another in the mix. The worst channel counts.
    r.channelsCompared = true;
    r.channels.rowsMatch = true;
    r.channels.onsets = r.channels.pitch = 1.0;
    for (std::size_t channel = 0; channel < layout.channels; ++channel) {
      const Comparison c = Compare(IsolateChannel(image, layout, channel), xmp);
      if (!c.rowsMatch && r.channels.rowsMatch) r.channels.firstRowDifference = c.firstRowDifference;
      r.channels.rowsMatch = r.channels.rowsMatch && c.rowsMatch;
      r.channels.rowsCompared = c.rowsCompared;
      if (std::min(c.onsets, c.pitch) < std::min(r.channels.onsets, r.channels.pitch))
        r.worstChannel = static_cast<int>(channel) + 1;
      r.channels.onsets = std::min(r.channels.onsets, c.onsets);
      r.channels.pitch = std::min(r.channels.pitch, c.pitch);
    }
    fits = Matches(r.channels);
  }
  // The length within a row at the slowest common pace (125 BPM, speed 6:
  // 0.12 s) and a tenth of a per cent.
  r.lengthMatches = r.peerSeconds > 0 && r.oursSeconds > 0
                        ? std::abs(r.oursSeconds - r.peerSeconds) <= 0.13 + r.peerSeconds / 1000
                        : r.peerSeconds <= 0 && r.oursSeconds <= 0;
  r.matches = fits && r.lengthMatches;
  std::ostringstream s;
  if (!fits) {
    s << "mix: " << Describe(r.mix);
    if (r.channelsCompared) s << "; worst channel " << r.worstChannel << ": " << Describe(r.channels);
  }
  if (!r.lengthMatches) s << (fits ? "" : "; ") << "length " << r.oursSeconds << " s, peer " << r.peerSeconds << " s";
  r.symptom = s.str();
  return r;
}

}  // namespace quelm::testing

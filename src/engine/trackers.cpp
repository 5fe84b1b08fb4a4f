// Which tracker made a module: from its signature, its sample headers and the
// effects its patterns use, as the trackers' own differences leave them. The
// answer picks the replay rules (ReplayFor) when the caller asks for kAuto.
#include <algorithm>
#include <cstring>

#include "engine/minimod.h"
#include "engine/song_timeline.h"

namespace quelm {
namespace {

bool Is(const std::uint8_t* s, const char* text) { return std::memcmp(s, text, std::strlen(text)) == 0; }

// "st-01:name": the Soundtrackers up to 1.8 named samples by their disk.
bool DiskName(const std::array<std::uint8_t, 30>& h) {
  return (h[0] == 's' || h[0] == 'S') && (h[1] == 't' || h[1] == 'T') && h[2] == '-' && h[5] == ':';
}

}  // namespace

std::string_view TrackerName(TModTracker tracker) {
  switch (tracker) {
    case TModTracker::kProTracker:
      return "ProTracker";
    case TModTracker::kUltimateSoundtracker:
      return "Ultimate Soundtracker";
    case TModTracker::kSoundtracker:
      return "Soundtracker";
    case TModTracker::kNoiseTracker:
      return "NoiseTracker";
    case TModTracker::kStartrekker:
      return "Startrekker";
    case TModTracker::kModsGrave:
      return "Mod's Grave";
    case TModTracker::kFastTracker:
      return "FastTracker";
    case TModTracker::kTakeTracker:
      return "TakeTracker";
    case TModTracker::kOctalyser:
      return "Octalyser";
    case TModTracker::kDigitalTracker:
      return "Digital Tracker";
    case TModTracker::kHisMastersNoise:
      return "His Master's Noise";
    case TModTracker::kNoiseRunner:
      return "NoiseRunner";
  }
  return "ProTracker";
}

TModReplay ReplayFor(TModTracker tracker) {
  switch (tracker) {
    case TModTracker::kUltimateSoundtracker:
      return TModReplay::kUltimate;
    case TModTracker::kSoundtracker:
      return TModReplay::kSoundtracker;
    case TModTracker::kOctalyser:
      return TModReplay::kOctalyser;
    case TModTracker::kDigitalTracker:
      return TModReplay::kDigitalTracker;
    default:
      return TModReplay::kProTracker;
  }
}

void TMiniMOD::IdentifyTracker() {
  if (SampleCount == 15) {
    // Ultimate Soundtracker knows effects 1 (arpeggio) and 2 (pitch bend)
    // only, samples up to 9,999 bytes and, from 1.8 on, a header tempo with
    // disk names; its successors added effects C-F, longer samples, and a
    // tempo without disk names.
    bool later = false, diskNames = false, ustParams = false;
    for (std::uint32_t i = 1; i <= 15; ++i) {
      const auto& h = SampleHeaders[i];
      if ((h[22] << 8 | h[23]) > 4999 || (h[26] << 8 | h[27]) > 9999) later = true;
      diskNames = diskNames || DiskName(h);
    }
    for (int p = 0; p < SongLength && p < kModOrderCount; ++p) {
      const std::uint8_t pattern = Orders[static_cast<std::size_t>(p)];
      if (pattern >= kModPatternSlots || Patterns[pattern].empty()) continue;
      for (int row = 0; row < kModRows; ++row) {
        for (int c = 0; c < 4; ++c) {
          const TModCell& cell = Patterns[pattern][static_cast<std::size_t>(row * kModMaxChannels + c)];
          if (cell.Effect >= 3) later = true;
          // 1 or 2 with a parameter past 0x1F reads as an arpeggio or a bend,
          // never as a ProTracker slide; 101 and 102 are no arpeggios.
          if ((cell.Effect == 1 || cell.Effect == 2) && cell.Param > 0x1F) ustParams = true;
          if (cell.Effect == 1 && (cell.Param == 1 || cell.Param == 2)) later = true;
        }
      }
    }
    const bool defaultTempo = HeaderTempo == 0 || HeaderTempo == 120;
    Tracker = !later && (defaultTempo || diskNames || ustParams) ? TModTracker::kUltimateSoundtracker
                                                                 : TModTracker::kSoundtracker;
    return;
  }
  const std::uint8_t* s = &Header[1080];
  Tracker = TModTracker::kProTracker;
  if (Is(s, "M&K!") || Is(s, "N.T.")) Tracker = TModTracker::kNoiseTracker;
  if (Is(s, "FLT") || Is(s, "EXO")) Tracker = TModTracker::kStartrekker;
  if (Is(s, "CD61") || Is(s, "CD81") || Is(s, "OCTA") || Is(s, "OKTA")) Tracker = TModTracker::kOctalyser;
  if (Is(s, "FA0")) Tracker = TModTracker::kDigitalTracker;
  if (Is(s, "TDZ")) Tracker = TModTracker::kTakeTracker;
  if (Is(s, "FEST")) Tracker = TModTracker::kHisMastersNoise;
  if (Is(s + 1, "CHN") || Is(s + 2, "CH") || Is(s + 2, "CN")) Tracker = TModTracker::kFastTracker;
  if (Is(s, "M.K.") && ChannelCount == 8) Tracker = TModTracker::kModsGrave;
}

// The Amiga trackers could not go past C-1..B-3, and the peers keep the
// Soundtrackers', NoiseRunner's and ProTracker's files there. A "M.K." or
// "M!K!" file with a note beyond those octaves was made on a PC tracker.
bool TMiniMOD::UsesAmigaLimits() const {
  if (Rules == TModReplay::kUltimate || Rules == TModReplay::kSoundtracker || Tracker == TModTracker::kNoiseRunner)
    return true;
  if (Tracker != TModTracker::kProTracker || SampleCount == 15) return SampleCount == 15;
  if (!Is(&Header[1080], "M.K.") && !Is(&Header[1080], "M!K!")) return false;
  for (int p = 0; p < PatternCount; ++p)
    for (const TModCell& cell : Patterns[static_cast<std::size_t>(p)])
      if (cell.Note != 0 && (cell.Note < 13 || cell.Note > 48)) return false;
  return true;
}

// ProTracker's versions before 2.0 counted ticks by the screen's 50 Hz
// VBlank and read every Fxx as a speed; such a song's F20-F63, taken as CIA
// tempos, make it drag. A "M.K." or "M!K!" song is taken for one when it has
// such values, never sets speed and tempo on one row (which only a CIA
// ProTracker does), lasts 8 minutes or more with them as tempos, and is
// shorter with them as speeds.
void TMiniMOD::ChooseTiming() {
  VBlankTiming = false;
  if (Tracker != TModTracker::kProTracker || ChannelCount != 4) return;
  if (!Is(&Header[1080], "M.K.") && !Is(&Header[1080], "M!K!")) return;
  bool slowTempos = false;
  for (int p = 0; p < SongLength && p < kModOrderCount; ++p) {
    const std::uint8_t pattern = Orders[static_cast<std::size_t>(p)];
    if (pattern >= kModPatternSlots || Patterns[pattern].empty()) continue;
    for (int row = 0; row < kModRows; ++row) {
      bool speed = false, tempo = false;
      for (int c = 0; c < ChannelCount; ++c) {
        const TModCell& cell = Patterns[pattern][static_cast<std::size_t>(row * kModMaxChannels + c)];
        if (cell.Effect != 0xF || cell.Param == 0) continue;
        speed = speed || cell.Param < 32;
        tempo = tempo || cell.Param >= 32;
        slowTempos = slowTempos || (cell.Param >= 32 && cell.Param < 100);
      }
      if (speed && tempo) return;
    }
  }
  if (!slowTempos) return;
  const TModReplay replay = Replay;
  Replay = TModReplay::kProTracker;
  const std::uint64_t limit = std::uint64_t{SampleRate} * 3600;
  const std::uint64_t cia = WalkSong(*this, limit).EndFrame;
  if (cia >= std::uint64_t{SampleRate} * 480) {
    VBlankTiming = true;
    VBlankTiming = WalkSong(*this, limit).EndFrame < cia;
  }
  Replay = replay;
}

}  // namespace quelm

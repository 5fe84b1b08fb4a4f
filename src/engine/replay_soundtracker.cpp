// The Soundtrackers' rules over the ProTracker replay (replay_protracker.cpp):
// Ultimate Soundtracker (kUltimate) and the later 15-sample Soundtrackers
// (kSoundtracker). Their cells are read as ProTracker's once each effect is
// put in the form ProTracker gave it, and their tick may come from the header.
#include <algorithm>

#include "engine/minimod.h"

namespace quelm {

TModCell TMiniMOD::SoundtrackerCell(const TModCell& cell) const {
  TModCell out = cell;
  if (Rules == TModReplay::kUltimate) {
    // UST: 1xy is the arpeggio; 2x0 bends down by x, 20y up by y; nothing
    // else is an effect.
    out.Effect = out.Param = 0;
    if (cell.Effect == 0 && cell.Param >= 3) {
      out.Param = cell.Param;  // UST: an arpeggio written as 0xy plays as one too
    } else if (cell.Effect == 1) {
      out.Param = cell.Param;
    } else if (cell.Effect == 2 && (cell.Param & 15) != 0) {
      out.Effect = 1;
      out.Param = cell.Param & 15;
    } else if (cell.Effect == 2) {
      out.Effect = 2;
      out.Param = cell.Param >> 4;
    }
    return out;
  }
  if (Rules != TModReplay::kSoundtracker) return out;
  switch (cell.Effect) {
    case 0xC:
      out.Param &= 0x7F;  // ST: the volume goes to the chip as it is, which ignores bit 7
      break;
    case 0xD:
      out.Effect = 0xA;  // ST: Dxy is the volume slide (ProTracker moved it to A)
      break;
    case 0xE:
      // ST: E0x sets the filter; the others slide the volume as Dxy did.
      if (cell.Param > 1) out.Effect = 0xA;
      break;
    case 0xF:
      out.Param &= 15;  // ST: the speed's low nibble only
      break;
    default:
      break;
  }
  return out;
}

void TMiniMOD::ResetSoundtrackerTiming() {
  FixedTick = 0;
  if (Rules != TModReplay::kUltimate && Rules != TModReplay::kSoundtracker) return;
  // ST: a header tempo other than 120 sets the CIA timer to (240 - tempo) x
  // 122 cycles of the 709,379 Hz clock per tick (120 keeps the 50 Hz VBlank).
  if (HeaderTempo == 0 || HeaderTempo == 120 || HeaderTempo > 220) return;
  FixedTick = (std::uint64_t{SampleRate} * (240u - HeaderTempo) * 122u << 16) / 709'379u;
}

void TMiniMOD::NextTickLength(std::uint32_t tempo) {
  // Whole frames per tick, the fraction dropped as for every tempo.
  if (FixedTick != 0) {
    SamplesPerTick = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(FixedTick >> 16));
  } else {
    SamplesPerTick = std::max<std::uint32_t>(1, (SampleRate * 640u) / (tempo * 256u));
  }
  TickSamplesLeft = SamplesPerTick;
}

}  // namespace quelm

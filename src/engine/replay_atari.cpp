// The Atari trackers' rules over the ProTracker replay (replay_protracker.cpp):
// Octalyser (CD61, CD81) and Digital Tracker (FA04-FA08) play their cells as
// ProTracker does, and differ where a row both loops and jumps.
#include "engine/minimod.h"

namespace quelm {

// Octalyser, Digital Tracker: a pattern loop that jumps back on a row outranks
// that row's B or D, which act only once the loop is done (ProTracker: the
// jump wins, to the loop's row of the next position).
bool TMiniMOD::LoopBeforeJump() const {
  return Rules == TModReplay::kOctalyser || Rules == TModReplay::kDigitalTracker;
}

}  // namespace quelm

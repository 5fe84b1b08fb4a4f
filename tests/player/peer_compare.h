// minimod against a peer player on a real module: the row sequence and its
// timing, the note onsets of the mix and its pitch window by window, the
// song's length, and, where the mix differs, each channel alone. The peer is
// libopenmpt, or libxmp for a format Debian's libopenmpt misreads (NoiseRunner:
// it takes those files for plain "M.K." ones and plays their cells as periods).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quelm::testing {

struct Comparison {
  bool rowsMatch = false;
  std::size_t rowsCompared = 0;
  double onsets = 0, pitch = 0;
  std::string firstRowDifference;
};

// A module matches when its rows come in the same order at the same frames,
// the window pitches nearly all agree and most onsets do (the onset finder
// works on the whole mix and misses or adds a few either side).
inline bool Matches(const Comparison& c) { return c.rowsMatch && c.onsets >= 0.6 && c.pitch >= 0.85; }

std::string Describe(const Comparison& c);

struct ModuleReport {
  bool loaded = false;
  std::string refusal;  // why minimod refused it
  std::string tracker;  // as minimod identifies it
  std::string peer;     // "libopenmpt" or "libxmp"
  Comparison mix;       // the first 30 s
  bool channelsCompared = false;
  Comparison channels;  // each channel alone, the worst one's figures
  int worstChannel = 0;
  double oursSeconds = 0, peerSeconds = 0;  // the song's length, 0 when not known
  bool lengthMatches = false;
  bool matches = false;  // Matches() on the mix (or every channel alone) and the length
  std::string symptom;   // what differs, "" when it matches
};

// Plays `image` with the rules the file chooses and compares it with the peer.
ModuleReport CompareWithPeer(const std::vector<std::uint8_t>& image);

}  // namespace quelm::testing

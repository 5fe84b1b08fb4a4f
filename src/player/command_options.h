// What minimod's commands share: reading a module file, bad input as one
// line, and the options that choose the replay rules, the sound and the span
// of the song. Free of the engine's C++ headers (the C interface gives the
// ranges and names), because info and render reach the engine through
// libminimod alone.
#pragma once

#include <minimod/minimod.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace quelm::minimod {

// The exit code of bad input of any kind (with a one-line message).
inline constexpr int kBadInput = 2;

// Bad input: main prints the message and exits with kBadInput.
struct Failure {
  std::string message;
};

// The file's bytes; Failure when it cannot be read or is far too large.
std::vector<std::uint8_t> ReadModuleFile(const std::string& path);

// How far ahead the song's end is looked for: a song that does not come back
// to a row it has played within this much is played for this long.
inline constexpr std::uint64_t kLookAheadSeconds = 3600;

// Says on stderr that the song at `path` has no end within the look-ahead and
// is played for that long (render and play alike).
void WarnNoSongEnd(const std::string& path);

// --- Replay rules and loading mode (info, render, play), sound (render, play) ---
struct SongOptions {
  std::string replay = "auto";
  bool strict = false;
  // Unset: the listener's sound.
  std::optional<double> gainDb;
  std::string interpolation = "cubic";
  std::string amiga = "a1200";
  std::optional<int> stereo;
};

// The mix divides each channel's share by the song's channel count, so that
// all of them at full volume together reach full scale and nothing clips; one
// voice alone is then quiet. --gain lifts the output, clipping what then goes
// past full scale.
inline constexpr double kMinGainDb = MINIMOD_MIN_GAIN_MILLIBEL / 100.0;
inline constexpr double kMaxGainDb = MINIMOD_MAX_GAIN_MILLIBEL / 100.0;

// --gain's decibels as the mixer's linear factor (MINIMOD_PARAM_GAIN_FACTOR):
// any fraction of a decibel counts, as it always has.
std::int32_t GainFactor(double db);

void AddSongOptions(CLI::App* command, SongOptions& o);
// --gain, --interpolation, --amiga and --stereo.
void AddSoundOptions(CLI::App* command, SongOptions& o);

// --- How much of the song: from which order position, and how many passes ---
struct SpanOptions {
  std::optional<double> seconds;  // render only: a fixed length instead of the song's
  std::uint32_t loops = 1;
  int start = 0;
};

void AddSpanOptions(CLI::App* command, SpanOptions& o);

}  // namespace quelm::minimod

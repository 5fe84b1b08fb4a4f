// One pass through a song, worked out in advance: where each row begins in
// output frames, and where the song first comes back to a row it has
// already played. For a player's progress display and "play once".
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/minimod.h"

namespace quelm {

struct TModRowTime {
  std::uint64_t Frame = 0;  // output frame at which the row starts
  std::uint8_t Order = 0;
  std::uint8_t Row = 0;
};

struct TModTimeline {
  std::vector<TModRowTime> Rows;  // in playing order
  std::uint64_t EndFrame = 0;     // the frame at which the song repeats itself
  bool Complete = false;          // false: cut at the length limit without repeating
};

// Replays `image` at `sampleRate` without mixing, loaded and replayed as
// `strict` and `replay` say. Empty when the image is not a module; cut after
// `limitFrames`.
TModTimeline SongTimeline(std::span<const std::uint8_t> image, std::uint32_t sampleRate, std::uint64_t limitFrames,
                          TModReplay replay = TModReplay::kIntro, bool strict = true);

// The same for a song already loaded; leaves its replay state wherever the
// walk ended (ResetReplay starts it again).
TModTimeline WalkSong(TMiniMOD& song, std::uint64_t limitFrames);

// The row sounding at `frame` (the last row that began at or before it).
TModRowTime RowAt(const TModTimeline& timeline, std::uint64_t frame);

}  // namespace quelm

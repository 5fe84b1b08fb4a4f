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
  // Where the repeat goes: the frame at which the row that the song comes
  // back to was first read (0 when the song starts over, or never repeats).
  std::uint64_t LoopFrame = 0;
};

// Replays `image` at `sampleRate` without mixing, loaded and replayed as
// `strict` and `replay` say, from order position `startOrder` (TMiniMOD::StartAt).
// Empty when the image is not a module or the position is not in the song;
// cut after `limitFrames`.
TModTimeline SongTimeline(std::span<const std::uint8_t> image, std::uint32_t sampleRate, std::uint64_t limitFrames,
                          TModReplay replay = TModReplay::kIntro, bool strict = true, std::uint8_t startOrder = 0);

// Frames in `loops` passes (at least one): the first pass to EndFrame, then
// each further pass from LoopFrame to EndFrame again. A timeline that never
// repeats gives its EndFrame whatever the count.
std::uint64_t PlayFrames(const TModTimeline& timeline, std::uint32_t loops);

// The frame at which order position `order` is first reached (its first row
// read); the song's end when the pass never reaches it.
std::uint64_t OrderFrame(const TModTimeline& timeline, std::uint8_t order);

// The same for a song already loaded, from order position `startOrder`;
// leaves its replay state wherever the walk ended (ResetReplay starts it again).
TModTimeline WalkSong(TMiniMOD& song, std::uint64_t limitFrames, std::uint8_t startOrder = 0);

// The row sounding at `frame` (the last row that began at or before it).
TModRowTime RowAt(const TModTimeline& timeline, std::uint64_t frame);

}  // namespace quelm

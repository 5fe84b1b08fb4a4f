// ProTracker 3.6's IFF form: a "FORM" of type "MODL" whose chunks are VERS
// (the tracker's version), INFO (title, counts, tempo, date), CMNT (author and
// comment) and PTDT, which holds an ordinary four-channel, 31-sample module
// image.
//
// Contract: ExtractProTrackerIff reads only the bytes of `file` and returns
// either the module image of its PTDT chunk or a one-line reason (shorter
// than its FORM says, a chunk size smaller than its header, no PTDT chunk, a
// PTDT chunk too short for a module header). The chunk walk always moves
// forward, so any input ends it.
#pragma once

#include <cstdint>
#include <span>

#include "engine/unpacked_image.h"

namespace quelm {

// "FORM" at the start and "MODL" as its type.
bool IsProTrackerIff(std::span<const std::uint8_t> file);
TModUnpacked ExtractProTrackerIff(std::span<const std::uint8_t> file);

}  // namespace quelm

// Other trackers' layouts rewritten into the ProTracker one that the loader
// reads, for formats that differ from it only in how they store the same song.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quelm {

// A NoiseRunner file as a ProTracker "M.K." image; empty when `image` is not
// one. Sample data the file lacks stays missing (the loader plays it as silence).
std::vector<std::uint8_t> NoiseRunnerAsProTracker(std::span<const std::uint8_t> image);

}  // namespace quelm

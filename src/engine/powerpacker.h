// PowerPacker 2.0 ("PP20") unpacking, for modules saved packed on the Amiga.
//
// Contract: UnpackPowerPacker reads only the bytes of `file` and writes only
// the image it returns; any input gives either the whole unpacked image or a
// one-line reason (cut short, a lying length, a reference before the start
// of the output, a bit stream that runs out). The unpacked size is capped at
// kPowerPackerMaxImage, so no input allocates more than that; the work is
// bounded by that size, since every step writes at least one byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/unpacked_image.h"

namespace quelm {

inline constexpr std::size_t kPowerPackerMaxImage = std::size_t{16} << 20;

// "PP20" at the start.
bool IsPowerPacked(std::span<const std::uint8_t> file);
TModUnpacked UnpackPowerPacker(std::span<const std::uint8_t> file);

}  // namespace quelm

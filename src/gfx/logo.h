// The colour line and the logo picture, both computed once at start-up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "gfx/frame.h"

namespace quelm {

// The expanded logo: 625 x 165 pixels of 4 bytes, and one frame row for the colour line.
inline constexpr int kLogoWidth = 625;
inline constexpr int kLogoHeight = 165;
inline constexpr int kLogoStride = 2500;
using LogoPicture = std::array<std::uint8_t, kLogoStride * kLogoHeight>;
using ColourLine = std::array<std::uint8_t, kFrameStride>;

inline ConstFrameView ViewOf(const LogoPicture& logo) { return {logo.data(), kLogoWidth, kLogoHeight, kLogoStride}; }

// Size of the logo file: header, 256-entry colour map, 625 x 165 index bytes.
inline constexpr std::size_t kLogoTgaHeaderSize = 18;
inline constexpr std::size_t kLogoTgaColourMapSize = 256 * 3;
inline constexpr std::size_t kLogoTgaSize =
    kLogoTgaHeaderSize + kLogoTgaColourMapSize + static_cast<std::size_t>(kLogoWidth) * kLogoHeight;

// Dark blue at both ends rising to light blue in the middle; byte 3 stays 0.
void Calculate_GFX_Line(ColourLine& line);

// Expands the embedded colour-mapped logo into 32-bit pixels (blue, green, red, 0).
void Depack_QLM_Logo(LogoPicture& image);
// The same from any 625 x 165 colour-mapped TGA image with a 24-bit, 256-entry
// colour map and top-first rows. The header is not parsed; an image shorter
// than kLogoTgaSize leaves the picture all zero (fully transparent).
void Depack_QLM_Logo(LogoPicture& image, std::span<const std::uint8_t> tga);

}  // namespace quelm

// The canvas's one typeface: a small fixed-pitch bitmap face of about 8 points
// covering printable ASCII. Glyphs are 5 x 9 pixels (7 above the baseline, 2
// below) in a 6 x 12 cell.
#pragma once

#include <array>
#include <cstdint>

namespace quelm::platform {

inline constexpr int kGlyphCellWidth = 6;
inline constexpr int kGlyphCellHeight = 12;
inline constexpr int kGlyphTop = 2;  // first glyph row within the cell
inline constexpr int kGlyphRows = 9;

// Bit 4 of each row is the leftmost pixel. Characters outside 32..126 show as '?'.
const std::array<std::uint8_t, kGlyphRows>& GlyphRows(char c);

}  // namespace quelm::platform

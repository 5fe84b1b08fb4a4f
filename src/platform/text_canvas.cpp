/*
 * Paints text straight into the surface's 32-bit pixels as fixed-size cells, writing background as
 * well as glyph, so new text covers old without a separate clear.
 */
#include "platform/text_canvas.h"

#include <cstring>

#include "platform/bitmap_font.h"

namespace quelm::platform {

int TextCanvas::TextWidth(std::string_view text) { return static_cast<int>(text.size()) * kGlyphCellWidth; }

int TextCanvas::TextHeight() { return kGlyphCellHeight; }

void TextCanvas::TextOut(int x, int y, std::string_view text) {
  if (surface_ == nullptr) return;
  Surface& s = *surface_;
  const std::uint32_t ink = font_colour & 0x00FFFFFFu;
  const std::uint32_t paper = brush_colour & 0x00FFFFFFu;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto& glyph = GlyphRows(text[i]);
    const int cell_x = x + static_cast<int>(i) * kGlyphCellWidth;
    for (int cy = 0; cy < kGlyphCellHeight; ++cy) {
      const int py = y + cy;
      if (py < 0 || py >= s.Height()) continue;
      // Cell rows outside the glyph's own rows get no bits and come out wholly in paper.
      const int gy = cy - kGlyphTop;
      const std::uint8_t bits = (gy >= 0 && gy < kGlyphRows) ? glyph[static_cast<std::size_t>(gy)] : 0;
      for (int cx = 0; cx < kGlyphCellWidth; ++cx) {
        const int px = cell_x + cx;
        if (px < 0 || px >= s.Width()) continue;
        // Bit 4 is the leftmost of five columns: bits of 0x11 ink cx 0 and cx 4. Later columns are
        // spacing.
        const bool on = cx < 5 && (bits & (0x10 >> cx)) != 0;
        std::memcpy(s.Row(py) + 4 * px, on ? &ink : &paper, 4);
      }
    }
  }
}

}  // namespace quelm::platform

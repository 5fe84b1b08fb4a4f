// The page rasteriser: one page of the embedded text into WriterBitmap.
#include "gfx/writer.h"

#include <array>

#include "assets/charorder_txt.h"
#include "assets/font_raw.h"
#include "assets/writer_text.h"

namespace quelm {
namespace {

constexpr std::uint8_t kFontBackground = 5;

// Glyph cell per byte: the first position of the byte in the order, cell 0
// (blank) for a byte the order does not hold. The order ends at its end or
// at a zero byte; only its first 95 characters have cells with glyphs.
std::array<std::uint8_t, 256> GlyphCells(std::span<const std::uint8_t> order) {
  std::array<std::uint8_t, 256> cells{};
  std::array<bool, 256> seen{};
  const std::size_t count = order.size() < 95 ? order.size() : 95;
  for (std::size_t k = 0; k < count && order[k] != 0; ++k) {
    if (!seen[order[k]]) {
      seen[order[k]] = true;
      cells[order[k]] = static_cast<std::uint8_t>(k);
    }
  }
  return cells;
}

// Writes the whole 12 x 20 cell, background included: the background value
// becomes 0 (no ink) and the ink levels drop by 5.
void DrawGlyph(WriterRaster& bitmap, std::span<const std::uint8_t> font, int cell, int x, int line) {
  std::uint8_t* dst = bitmap.data() + static_cast<std::ptrdiff_t>(line) * kWriterCellHeight * kWriterWidth + x;
  if (font.size() < kWriterFontSize) {  // no usable font: every glyph blank
    for (int r = 0; r < kWriterCellHeight; ++r, dst += kWriterWidth)
      for (int c = 0; c < kWriterCellWidth; ++c) dst[c] = 0;
    return;
  }
  const std::uint8_t* src = font.data() + cell * kWriterCellWidth;
  for (int r = 0; r < kWriterCellHeight; ++r, dst += kWriterWidth, src += kWriterFontStride)
    for (int c = 0; c < kWriterCellWidth; ++c) dst[c] = static_cast<std::uint8_t>(src[c] - kFontBackground);
}

}  // namespace

WriterSources EmbeddedWriterSources() {
  std::span<const std::uint8_t> order = assets::charorder_txt();
  // The file ends with a line end, which is not part of the order.
  while (!order.empty() && (order.back() == '\n' || order.back() == '\r')) order = order.first(order.size() - 1);
  return {assets::writer_text(), assets::font_raw(), order};
}

void Intro_Writer(WriterPage& s) { Intro_Writer(s, EmbeddedWriterSources()); }

void Intro_Writer(WriterPage& s, const WriterSources& src) {
  s.WriterBitmap.fill(0);
  const std::array<std::uint8_t, 256> cells = GlyphCells(src.order);
  const std::span<const std::uint8_t> text = src.text;
  int x = 0;
  int line = 0;
  int wraps = 0;
  for (;;) {
    const std::size_t at = static_cast<std::size_t>(s.WriterCursor);
    // A cursor outside the text reads as its end.
    const std::uint8_t b = s.WriterCursor >= 0 && at < text.size() ? text[at] : kTextEnd;
    if (b == kLineEnd) {
      x = 0;
      ++line;
      ++s.WriterCursor;
    } else if (b == kTextEnd) {
      s.WriterCursor = 0;
      // The embedded text wraps at most once per page; a text without any
      // page end would wrap for ever.
      if (++wraps > 1) break;
    } else if (b == kPageEnd) {
      ++s.WriterCursor;
      break;
    } else {
      // Byte 3 is not used by the text; were it there, it takes a blank
      // column like any byte outside the order instead of stalling the loop.
      // Characters past the raster's 80 columns or 13 lines are dropped.
      if (x + kWriterCellWidth <= kWriterWidth && line < kWriterLines)
        DrawGlyph(s.WriterBitmap, src.font, cells[b], x, line);
      x += kWriterCellWidth;
      ++s.WriterCursor;
    }
  }
  s.WriterState = kWriterFadeIn;
}

}  // namespace quelm

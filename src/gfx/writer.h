// Text pages: the rasteriser and the fade-in / hold / fade-out cycle.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <span>

#include "gfx/frame.h"

namespace quelm {

// The page raster: 960 x 260 grey levels, 0 where there is no ink.
inline constexpr int kWriterWidth = 960;
inline constexpr int kWriterHeight = 260;
using WriterRaster = std::array<std::uint8_t, kWriterWidth * kWriterHeight>;

// Text-page cycle phases (WriterState).
inline constexpr std::int32_t kWriterHold = 0;
inline constexpr std::int32_t kWriterFadeIn = 1;
inline constexpr std::int32_t kWriterFadeOut = 2;

// Font strip: 96 cells of 12 x 20 grey levels side by side, background 5.
inline constexpr int kWriterCellWidth = 12;
inline constexpr int kWriterCellHeight = 20;
inline constexpr int kWriterFontStride = 1152;
inline constexpr std::size_t kWriterFontSize = 23040;
inline constexpr int kWriterLines = kWriterHeight / kWriterCellHeight;  // 13 per page

// Page text control bytes.
inline constexpr std::uint8_t kTextEnd = 0;
inline constexpr std::uint8_t kLineEnd = 1;
inline constexpr std::uint8_t kPageEnd = 2;

// Where the page rests in the band (frame row 254), and how far its shadow falls.
inline constexpr int kWriterLeft = 32;
inline constexpr int kWriterTop = 20;
inline constexpr int kWriterShadowOffset = 4;

inline constexpr std::int32_t kWriterHoldTicks = 200;
inline constexpr std::int32_t kWriterFadeOutLevels = 128;

// What the rasteriser reads: the page text (WriterText), the font strip
// (WriterFont) and the glyph order (WriterCharOrder, without terminator).
struct WriterSources {
  std::span<const std::uint8_t> text;
  std::span<const std::uint8_t> font;
  std::span<const std::uint8_t> order;
};
// The embedded text, font and order.
WriterSources EmbeddedWriterSources();

// The text pages' own variables and tables: the writer's part of the scene record.
struct WriterPage {
  std::int32_t WriterCursor = 0;  // byte index into the page text
  std::int32_t WriterState = kWriterFadeIn;
  std::int32_t WriterHold = 0;
  std::int32_t WriterFadeLevel = 0;
  std::array<std::int32_t, kWriterHeight> WriterRowDelay{};
  std::array<std::int32_t, 128> WriterDropTable{};
  WriterRaster WriterBitmap{};
};

// WriterDropTable and WriterRowDelay, at start-up.
void Fill_Writer_Tables(WriterPage& w);
// Rasterises the page at WriterCursor into WriterBitmap, moves the cursor past
// it and starts the fade-in (WriterState 1).
void Intro_Writer(WriterPage& w);
void Intro_Writer(WriterPage& w, const WriterSources& src);
// One tick of the page cycle, drawing into the main scene's band (BandOf the
// frame; nothing below its row 298, clear of the lower colour line); `shadow`
// is ShadowWriter.
void Writer_Page_Cycle(WriterPage& w, FrameView band, bool shadow);
void Writer_Page_Cycle(WriterPage& w, FrameView band, bool shadow, const WriterSources& src);

// The three ways the cycle draws WriterBitmap into the band. The fade-in
// also counts down WriterRowDelay; the fade-out uses WriterFadeLevel.
void Display_Writer_Text_Fade_On(WriterPage& w, FrameView band, bool shadow);
void Display_Writer_Text(const WriterPage& w, FrameView band, bool shadow);
void Display_Writer_Text_Fade_Off(const WriterPage& w, FrameView band, bool shadow);

}  // namespace quelm

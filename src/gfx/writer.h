// Text pages: the rasteriser and the fade-in / hold / fade-out cycle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "scene/scene_state.h"

namespace quelm {

// Font strip: 96 cells of 12 x 20 grey levels side by side, background 5.
inline constexpr int kWriterCellWidth = 12;
inline constexpr int kWriterCellHeight = 20;
inline constexpr int kWriterFontStride = 1152;
inline constexpr std::size_t kWriterFontSize = 23040;
inline constexpr int kWriterLines = kWriterHeight / kWriterCellHeight;  // 13 per page
inline constexpr int kWriterColumns = kWriterWidth / kWriterCellWidth;  // 80 per line

// Page text control bytes.
inline constexpr std::uint8_t kTextEnd = 0;
inline constexpr std::uint8_t kLineEnd = 1;
inline constexpr std::uint8_t kPageEnd = 2;

// Where the page rests in the frame, and how far its shadow falls.
inline constexpr int kWriterLeft = 32;
inline constexpr int kWriterTop = 254;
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

// WriterDropTable and WriterRowDelay, at start-up.
void Fill_Writer_Tables(SceneState& s);
// Rasterises the page at WriterCursor into WriterBitmap, moves the cursor past
// it and starts the fade-in (WriterState 1).
void Intro_Writer(SceneState& s);
void Intro_Writer(SceneState& s, const WriterSources& src);
// One tick of the page cycle, drawing into the frame buffer.
void Writer_Page_Cycle(SceneState& s);
void Writer_Page_Cycle(SceneState& s, const WriterSources& src);

// The three ways the cycle draws WriterBitmap into the frame. The fade-in
// also counts down WriterRowDelay; the fade-out uses WriterFadeLevel.
void Display_Writer_Text_Fade_On(SceneState& s);
void Display_Writer_Text(SceneState& s);
void Display_Writer_Text_Fade_Off(SceneState& s);

}  // namespace quelm

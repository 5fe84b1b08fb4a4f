// The text-page cycle: fade-in (rows rise from behind the lower colour line),
// hold, fade-out, then the next page.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "gfx/writer.h"

namespace quelm {
namespace {

// A row whose countdown is this high or higher has not started to rise.
constexpr std::int32_t kRowWaiting = 127;
// A row is drawn in the fade-in only once its whole stretch (and its shadow)
// stays on band row 298 or above, clear of the lower colour line.
constexpr int kLowestTextReach = 278;
constexpr int kLowestShadowReach = 274;
constexpr std::uint8_t kShadowGrey = 8;

void RefillRowDelay(WriterPage& s) {
  for (int j = 0; j < kWriterHeight; ++j) s.WriterRowDelay[j] = j + 128;
}

// v moved towards c by level / 2^kShift of their difference, the quotient
// truncated towards zero: the shift works on the magnitude, then the sign
// goes back on.
template <int kShift>
inline std::uint8_t Blend(std::uint8_t v, int c, int level) {
  const int d = c - v;
  const int sign = d >> 31;  // 0 or -1
  const int step = (((d ^ sign) - sign) * level) >> kShift;
  return static_cast<std::uint8_t>(v + ((step ^ sign) - sign));
}

// Most of a page is blank: rows are scanned in spans of 8 raster pixels and
// a span without ink is passed over in one test.
constexpr int kSpan = 8;
static_assert(kWriterWidth % kSpan == 0);
inline bool Blank(const std::uint8_t* span) {
  std::uint64_t bits;
  std::memcpy(&bits, span, sizeof bits);
  return bits == 0;
}

// The row loops take their raster row and frame rows as separate pointers
// and are kept out of line: inlined into a loop over the scene record, GCC 12's
// induction-variable rewrite addresses the frame through the raster's base,
// after which the conditional stores were dropped as dead.
//
// One raster row into one frame row: for each ink pixel first the shadow
// (4 right, 4 down), then the text pixel blended at level / 2^kShift.
template <int kShift, bool kShadow>
[[gnu::noinline]] void BlendRow(const std::uint8_t* src, std::uint8_t* text, std::uint8_t* shade, int level,
                                std::uint8_t shadow) {
  for (int x0 = 0; x0 < kWriterWidth; x0 += kSpan) {
    if (Blank(src + x0)) continue;
    for (int x = x0; x < x0 + kSpan; ++x) {
      const int c = src[x];
      if (c == 0) continue;
      if constexpr (kShadow) {
        std::uint8_t* p = shade + 4 * x;
        p[0] = shadow, p[1] = shadow, p[2] = shadow;
      }
      std::uint8_t* q = text + 4 * x;
      q[0] = Blend<kShift>(q[0], c, level);
      q[1] = Blend<kShift>(q[1], c, level);
      q[2] = Blend<kShift>(q[2], c, level);
    }
  }
}

// A raster row drawn onto several frame rows (a stretched row of the
// fade-in) is scanned once: its ink columns, in order, then each copy goes
// through that list alone.
using InkList = std::array<std::uint16_t, kWriterWidth>;
[[gnu::noinline]] int InkColumns(const std::uint8_t* src, InkList& columns) {
  int n = 0;
  for (int x0 = 0; x0 < kWriterWidth; x0 += kSpan) {
    if (Blank(src + x0)) continue;
    for (int x = x0; x < x0 + kSpan; ++x) {
      columns[static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(x);
      n += src[x] != 0;
    }
  }
  return n;
}

// BlendRow over the listed ink columns: the same writes in the same order.
template <int kShift, bool kShadow>
[[gnu::noinline]] void BlendColumns(const std::uint8_t* src, const InkList& columns, int n, std::uint8_t* text,
                                    std::uint8_t* shade, int level, std::uint8_t shadow) {
  for (int k = 0; k < n; ++k) {
    const int x = columns[static_cast<std::size_t>(k)];
    const int c = src[x];
    if constexpr (kShadow) {
      std::uint8_t* p = shade + 4 * x;
      p[0] = shadow, p[1] = shadow, p[2] = shadow;
    }
    std::uint8_t* q = text + 4 * x;
    q[0] = Blend<kShift>(q[0], c, level);
    q[1] = Blend<kShift>(q[1], c, level);
    q[2] = Blend<kShift>(q[2], c, level);
  }
}

template <bool kShadow>
[[gnu::noinline]] void CopyRow(const std::uint8_t* src, std::uint8_t* text, std::uint8_t* shade) {
  for (int x0 = 0; x0 < kWriterWidth; x0 += kSpan) {
    if (Blank(src + x0)) continue;
    for (int x = x0; x < x0 + kSpan; ++x) {
      const std::uint8_t c = src[x];
      if (c == 0) continue;
      if constexpr (kShadow) {
        std::uint8_t* p = shade + 4 * x;
        p[0] = kShadowGrey, p[1] = kShadowGrey, p[2] = kShadowGrey;
      }
      std::uint8_t* q = text + 4 * x;
      q[0] = c, q[1] = c, q[2] = c;
    }
  }
}

// Where text pixel 0 and its shadow land for a given band row of the text.
std::uint8_t* TextAt(FrameView band, int row) { return band.Row(row) + 4 * kWriterLeft; }
std::uint8_t* ShadowAt(FrameView band, int row) {
  return band.Row(row + kWriterShadowOffset) + 4 * (kWriterLeft + kWriterShadowOffset);
}

const std::uint8_t* RasterRow(const WriterPage& s, int i) {
  return s.WriterBitmap.data() + static_cast<std::ptrdiff_t>(i) * kWriterWidth;
}

}  // namespace

void Fill_Writer_Tables(WriterPage& s) {
  // Rows decelerate into place: 700 rows below rest at the start, 0 from entry 63 on.
  for (int k = 0; k < 64; ++k) {
    const long double angle = static_cast<long double>(k) * std::numbers::pi_v<long double> / 128.0L;
    s.WriterDropTable[k] = 700 - static_cast<std::int32_t>(std::nearbyint(700.0L * std::sin(angle)));
  }
  for (int k = 64; k < 128; ++k) s.WriterDropTable[k] = 0;
  RefillRowDelay(s);
}

void Display_Writer_Text_Fade_On(WriterPage& s, FrameView band, bool shadow) {
  auto& delay = s.WriterRowDelay;
  const auto& drop = s.WriterDropTable;
  InkList ink;
  for (int i = 0; i < kWriterHeight; ++i) {
    const std::int32_t t = delay[i];
    if (t >= 0 && t < kRowWaiting) {
      const int d = drop[kRowWaiting - t];
      int stretch = 0;
      if (i + 1 < kWriterHeight) {
        // The next row's countdown, not yet counted down in this call.
        const std::int32_t next = std::clamp(delay[i + 1], std::int32_t{0}, kRowWaiting);
        stretch = drop[kRowWaiting - next] - d;
        if (stretch < 1) stretch = 0;
      }
      const int level = (128 - t) / 2;
      const int reach = d + i + stretch;
      if (reach <= kLowestTextReach) {
        const std::uint8_t* src = RasterRow(s, i);
        const int top = kWriterTop + d + i;
        const bool shaded = shadow && reach <= kLowestShadowReach;
        if (stretch == 0) {
          if (shaded)
            BlendRow<6, true>(src, TextAt(band, top), ShadowAt(band, top), level, kShadowGrey);
          else
            BlendRow<6, false>(src, TextAt(band, top), nullptr, level, 0);
        } else {
          const int n = InkColumns(src, ink);
          for (int b = 0; b <= stretch; ++b) {
            if (shaded)
              BlendColumns<6, true>(src, ink, n, TextAt(band, top + b), ShadowAt(band, top + b), level, kShadowGrey);
            else
              BlendColumns<6, false>(src, ink, n, TextAt(band, top + b), nullptr, level, 0);
          }
        }
      }
    }
    if (t > 0) delay[i] = t - 1;
  }
}

void Display_Writer_Text(const WriterPage& s, FrameView band, bool shadow) {
  for (int i = 0; i < kWriterHeight; ++i) {
    const int row = kWriterTop + i;
    if (shadow) {
      CopyRow<true>(RasterRow(s, i), TextAt(band, row), ShadowAt(band, row));
    } else {
      CopyRow<false>(RasterRow(s, i), TextAt(band, row), nullptr);
    }
  }
}

void Display_Writer_Text_Fade_Off(const WriterPage& s, FrameView band, bool shadow) {
  const int level = s.WriterFadeLevel;
  // The shadow lightens with the text: 4 at level 128 down to 0, gone at 16 and below.
  const bool shaded = shadow && level > 16;
  const auto shade = static_cast<std::uint8_t>(level / 32);
  for (int i = 0; i < kWriterHeight; ++i) {
    const int row = kWriterTop + i;
    if (shaded) {
      BlendRow<7, true>(RasterRow(s, i), TextAt(band, row), ShadowAt(band, row), level, shade);
    } else {
      BlendRow<7, false>(RasterRow(s, i), TextAt(band, row), nullptr, level, 0);
    }
  }
}

void Writer_Page_Cycle(WriterPage& s, FrameView band, bool shadow) {
  Writer_Page_Cycle(s, band, shadow, EmbeddedWriterSources());
}

void Writer_Page_Cycle(WriterPage& s, FrameView band, bool shadow, const WriterSources& src) {
  // Each test sees the state the previous one left, so a phase can hand over
  // to the next within one tick.
  if (s.WriterState == kWriterFadeIn) {
    Display_Writer_Text_Fade_On(s, band, shadow);
    if (s.WriterRowDelay[kWriterHeight - 1] == 0) {
      s.WriterState = kWriterHold;
      s.WriterHold = kWriterHoldTicks;
    }
  }
  if (s.WriterState == kWriterHold) {
    Display_Writer_Text(s, band, shadow);
    if (--s.WriterHold == 0) {
      s.WriterState = kWriterFadeOut;
      s.WriterFadeLevel = kWriterFadeOutLevels;
    }
  }
  if (s.WriterState == kWriterFadeOut) {
    if (s.WriterFadeLevel > 0) {
      Display_Writer_Text_Fade_Off(s, band, shadow);
      --s.WriterFadeLevel;
    } else {
      // The page is gone: nothing is drawn in this tick.
      Intro_Writer(s, src);
      RefillRowDelay(s);
      s.WriterState = kWriterFadeIn;
    }
  }
}

}  // namespace quelm

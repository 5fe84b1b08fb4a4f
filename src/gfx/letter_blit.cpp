#include "gfx/letter_blit.h"

#include "gfx/logo.h"

#include <array>
#include <cstring>

namespace quelm {
namespace {

// Moves v away from (g > 656) or towards (g < 656) the pivot p. A value below
// the pivot takes the form v + (p - v) * g / 656, not p - ..., so both cases
// read as "lower end plus the scaled distance". The division truncates towards
// zero; only the low 8 bits are kept.
inline std::uint8_t Shade(std::int32_t v, std::int32_t p, std::int32_t g) {
  const std::int32_t low = v < p ? v : p;
  const std::int32_t distance = v < p ? p - v : v - p;
  return static_cast<std::uint8_t>(low + distance * g / 656);
}

// The same for 0 <= g <= kShadeFastFactorMax, where the product is never
// negative and the quotient needs no division.
inline std::uint8_t ShadeFast(std::int32_t v, std::int32_t p, std::int32_t g) {
  const std::int32_t low = v < p ? v : p;
  const std::int32_t distance = v < p ? p - v : v - p;
  return static_cast<std::uint8_t>(low + Quotient656(distance * g));
}

template <bool kFast>
inline void ShadePixels(const std::uint8_t* src_row, std::uint8_t* dst_row, const int* opaque, int count,
                        std::int32_t first_factor) {
  for (int n = 0; n < count; ++n) {
    const std::int32_t g = first_factor - n;
    const std::uint8_t* src = src_row + 4 * opaque[n];
    std::uint8_t* dst = dst_row + 4 * opaque[n];
    if constexpr (kFast) {
      dst[0] = ShadeFast(src[0], 44, g);
      dst[1] = ShadeFast(src[1], 4, g);
      dst[2] = ShadeFast(src[2], 0, g);
    } else {
      dst[0] = Shade(src[0], 44, g);
      dst[1] = Shade(src[1], 4, g);
      dst[2] = Shade(src[2], 0, g);
    }
  }
}

inline std::uint32_t Load(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Bytes 0..2 of the source where its green byte is not 0; the rest of dst stays.
inline std::uint32_t Blend(std::uint32_t dst, std::uint32_t src, std::uint8_t green) {
  const std::uint32_t mask = (green != 0 ? 0xFFFFFFFFu : 0u) & 0x00FFFFFFu;
  return (dst & ~mask) | (src & mask);
}

}  // namespace

void Copy_Letter(FrameView frame, ConstFrameView logo, bool shaded, int DestX, int SrcX, int Width) {
  const std::uint8_t* src_row = logo.Row(0) + 4 * SrcX;
  std::uint8_t* dst_row = frame.Row(kLogoBandTop) + 4 * DestX;
  const int rows = logo.height;
  if (!shaded) {
    for (int r = 0; r < rows; ++r, src_row += logo.stride, dst_row += frame.stride)
      for (int e = 0; e < Width; ++e)
        Store(dst_row + 4 * e, Blend(Load(dst_row + 4 * e), Load(src_row + 4 * e), src_row[4 * e + 1]));
    return;
  }
  // Shaded: the factor falls by one per drawn pixel, not per column (a letter
  // with its left edge on column 134 starts every row at 756). So each row first
  // lists its opaque columns, then shades them in order with the factor counting down.
  std::array<int, kLogoWidth> opaque;
  if (Width > kLogoWidth) Width = kLogoWidth;
  const std::int32_t first_factor = 756 - (DestX - 134);
  for (int r = 0; r < rows; ++r, src_row += logo.stride, dst_row += frame.stride) {
    int count = 0;
    for (int e = 0; e < Width; ++e) {
      opaque[count] = e;
      count += src_row[4 * e + 1] != 0;
    }
    // Every letter position of the main scene keeps the factors of a row
    // within the fast range; a letter further right takes the division.
    if (first_factor - count + 1 >= 0 && first_factor <= kShadeFastFactorMax)
      ShadePixels<true>(src_row, dst_row, opaque.data(), count, first_factor);
    else
      ShadePixels<false>(src_row, dst_row, opaque.data(), count, first_factor);
  }
}

}  // namespace quelm

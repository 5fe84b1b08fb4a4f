#include "gfx/letter_blit.h"

#include "base/cpu_features.h"
#include "gfx/logo.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUELM_LETTER_AVX2 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define QUELM_LETTER_WASM 1
#endif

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

#if defined(QUELM_LETTER_AVX2) || defined(QUELM_LETTER_WASM)
// Columns from .. to - 1 of a row whose factors all stay within the fast
// range, one pixel at a time; the next drawn pixel takes `factor`.
inline void ShadeTail(const std::uint8_t* src, std::uint8_t* dst, int from, int to, std::int32_t factor) {
  for (int e = from; e < to; ++e) {
    if (src[4 * e + 1] == 0) continue;
    dst[4 * e + 0] = ShadeFast(src[4 * e + 0], 44, factor);
    dst[4 * e + 1] = ShadeFast(src[4 * e + 1], 4, factor);
    dst[4 * e + 2] = ShadeFast(src[4 * e + 2], 0, factor);
    --factor;
  }
}
#endif

#ifdef QUELM_LETTER_AVX2
// A whole row of the same kind eight pixels at a time: each pixel's factor is the first
// factor less the drawn pixels before it (a prefix count within the eight),
// so there is no list of drawn columns to build, and eight transparent
// pixels cost one test. The integers are those of ShadeFast.
[[gnu::target("avx2")]] inline __m256i ShadeLanes(__m256i v, __m256i pivot, __m256i g) {
  const __m256i low = _mm256_min_epi32(v, pivot);
  const __m256i distance = _mm256_sub_epi32(_mm256_max_epi32(v, pivot), low);
  const __m256i product = _mm256_srai_epi32(_mm256_mullo_epi32(distance, g), 4);
  const __m256i quotient = _mm256_srai_epi32(_mm256_mullo_epi32(product, _mm256_set1_epi32(12788)), 19);
  return _mm256_and_si256(_mm256_add_epi32(low, quotient), _mm256_set1_epi32(0xFF));
}

[[gnu::target("avx2")]] void ShadeRowAvx2(const std::uint8_t* src, std::uint8_t* dst, int width,
                                          std::int32_t first_factor) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  __m256i next = _mm256_set1_epi32(first_factor);  // the factor of the next drawn pixel
  int e = 0;
  for (; e + 8 <= width; e += 8) {
    const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * e));
    const __m256i green = _mm256_and_si256(_mm256_srli_epi32(sp, 8), byte);
    const __m256i drawn = _mm256_cmpgt_epi32(green, _mm256_setzero_si256());  // -1 where drawn
    if (_mm256_testz_si256(drawn, drawn)) continue;
    // Inclusive prefix sum of `drawn` over the eight lanes: within each half,
    // then the low half's total onto the high half.
    __m256i sum = _mm256_add_epi32(drawn, _mm256_slli_si256(drawn, 4));
    sum = _mm256_add_epi32(sum, _mm256_slli_si256(sum, 8));
    sum = _mm256_add_epi32(sum, _mm256_shuffle_epi32(_mm256_permute2x128_si256(sum, sum, 0x08), 0xFF));
    const __m256i g = _mm256_add_epi32(next, _mm256_sub_epi32(sum, drawn));
    next = _mm256_add_epi32(next, _mm256_permutevar8x32_epi32(sum, _mm256_set1_epi32(7)));

    const __m256i blue = ShadeLanes(_mm256_and_si256(sp, byte), _mm256_set1_epi32(44), g);
    const __m256i green_shaded = ShadeLanes(green, _mm256_set1_epi32(4), g);
    const __m256i red = ShadeLanes(_mm256_and_si256(_mm256_srli_epi32(sp, 16), byte), _mm256_setzero_si256(), g);
    std::uint8_t* at = dst + 4 * e;
    const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i shaded = _mm256_or_si256(
        _mm256_or_si256(blue, _mm256_slli_epi32(green_shaded, 8)),
        _mm256_or_si256(_mm256_slli_epi32(red, 16), _mm256_andnot_si256(_mm256_set1_epi32(0x00FFFFFF), dp)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_blendv_epi8(dp, shaded, drawn));
  }
  ShadeTail(src, dst, e, width, _mm256_cvtsi256_si32(next));
}

#endif

#ifdef QUELM_LETTER_WASM
// ShadeRowAvx2 in 128-bit lanes, four pixels at a time (the compiler does not
// vectorise the list-and-shade loops: the factor depends on the pixels before).
inline v128_t ShadeLanesWasm(v128_t v, v128_t pivot, v128_t g) {
  const v128_t low = wasm_i32x4_min(v, pivot);
  const v128_t distance = wasm_i32x4_sub(wasm_i32x4_max(v, pivot), low);
  const v128_t product = wasm_i32x4_shr(wasm_i32x4_mul(distance, g), 4);
  const v128_t quotient = wasm_i32x4_shr(wasm_i32x4_mul(product, wasm_i32x4_splat(12788)), 19);
  return wasm_v128_and(wasm_i32x4_add(low, quotient), wasm_i32x4_splat(0xFF));
}

void ShadeRowWasm(const std::uint8_t* src, std::uint8_t* dst, int width, std::int32_t first_factor) {
  const v128_t byte = wasm_i32x4_splat(0xFF);
  const v128_t zero = wasm_i32x4_splat(0);
  v128_t next = wasm_i32x4_splat(first_factor);  // the factor of the next drawn pixel
  int e = 0;
  for (; e + 4 <= width; e += 4) {
    const v128_t sp = wasm_v128_load(src + 4 * e);
    const v128_t green = wasm_v128_and(wasm_u32x4_shr(sp, 8), byte);
    const v128_t drawn = wasm_i32x4_ne(green, zero);  // -1 where drawn
    if (!wasm_v128_any_true(drawn)) continue;
    // Inclusive prefix sum of `drawn` over the four lanes.
    v128_t sum = wasm_i32x4_add(drawn, wasm_i32x4_shuffle(zero, drawn, 0, 4, 5, 6));
    sum = wasm_i32x4_add(sum, wasm_i32x4_shuffle(zero, sum, 0, 1, 4, 5));
    const v128_t g = wasm_i32x4_add(next, wasm_i32x4_sub(sum, drawn));
    next = wasm_i32x4_add(next, wasm_i32x4_shuffle(sum, sum, 3, 3, 3, 3));

    const v128_t blue = ShadeLanesWasm(wasm_v128_and(sp, byte), wasm_i32x4_splat(44), g);
    const v128_t green_shaded = ShadeLanesWasm(green, wasm_i32x4_splat(4), g);
    const v128_t red = ShadeLanesWasm(wasm_v128_and(wasm_u32x4_shr(sp, 16), byte), zero, g);
    std::uint8_t* at = dst + 4 * e;
    const v128_t dp = wasm_v128_load(at);
    const v128_t shaded =
        wasm_v128_or(wasm_v128_or(blue, wasm_i32x4_shl(green_shaded, 8)),
                     wasm_v128_or(wasm_i32x4_shl(red, 16), wasm_v128_andnot(dp, wasm_i32x4_splat(0x00FFFFFF))));
    wasm_v128_store(at, wasm_v128_bitselect(shaded, dp, drawn));
  }
  ShadeTail(src, dst, e, width, wasm_i32x4_extract_lane(next, 0));
}
#endif

void CopyLetter(bool vector_route, FrameView frame, ConstFrameView logo, bool shaded, int DestX, int SrcX, int Width) {
  const std::uint8_t* src_row = logo.Row(0) + 4 * SrcX;
  std::uint8_t* dst_row = frame.Row(kLogoTop) + 4 * DestX;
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
#ifdef QUELM_LETTER_AVX2
  // With every column drawn the last factor would still be 0 or more: no
  // row can leave the fast range.
  if (vector_route && first_factor <= kShadeFastFactorMax && first_factor - Width + 1 >= 0) {
    for (int r = 0; r < rows; ++r, src_row += logo.stride, dst_row += frame.stride)
      ShadeRowAvx2(src_row, dst_row, Width, first_factor);
    return;
  }
#elif defined(QUELM_LETTER_WASM)
  if (vector_route && first_factor <= kShadeFastFactorMax && first_factor - Width + 1 >= 0) {
    for (int r = 0; r < rows; ++r, src_row += logo.stride, dst_row += frame.stride)
      ShadeRowWasm(src_row, dst_row, Width, first_factor);
    return;
  }
#else
  (void)vector_route;
#endif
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

}  // namespace

void Copy_Letter(FrameView band, ConstFrameView logo, bool shaded, int DestX, int SrcX, int Width) {
#ifdef QUELM_LETTER_AVX2
  const bool vector = CpuHasAvx2();
#elif defined(QUELM_LETTER_WASM)
  const bool vector = CpuHasWasmSimd128();
#else
  constexpr bool vector = false;
#endif
  CopyLetter(vector, band, logo, shaded, DestX, SrcX, Width);
}

}  // namespace quelm

#include "platform/y4m.h"

#include <cstring>

#include "base/cpu_features.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace quelm::platform {

std::string Y4mHeader(int width, int height, int hz) {
  return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" + std::to_string(hz) +
         ":1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n";
}

namespace {

// One row; the planes never overlap the picture, which lets the compiler
// work on many pixels at once. The loops below do the same with AVX2 or
// AVX-512 where the processor has them; this one is for other processors and
// the ends of rows.
void ConvertRow(const std::uint8_t* __restrict bgrx, int width, std::uint8_t* __restrict y, std::uint8_t* __restrict cb,
                std::uint8_t* __restrict cr) {
  for (int x = 0; x < width; ++x) {
    const YCbCr c = BgrxToYCbCr(bgrx[4 * x], bgrx[4 * x + 1], bgrx[4 * x + 2]);
    y[x] = c.y;
    cb[x] = c.cb;
    cr[x] = c.cr;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Weights of a pair of 16-bit values, for each pixel.
[[gnu::target("avx2")]] inline __m256i Weights(short first, short second) {
  return _mm256_set1_epi32(static_cast<int>(static_cast<unsigned short>(first) |
                                            static_cast<unsigned>(static_cast<unsigned short>(second)) << 16));
}

// Eight pixels' blue and red products, plus the green ones shifted up by
// green_shift, plus k, shifted down: 32 bits each, in order.
[[gnu::target("avx2")]] inline __m256i Sum(__m256i blue_red, __m256i green, int green_shift, __m256i k) {
  return _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(blue_red, _mm256_slli_epi32(green, green_shift)), k), 16);
}

// Four Sums' results as 32 bytes. packs and packus work within 128-bit
// halves: groups of four pixels come out as 0 2 4 6 | 1 3 5 7, which `order` undoes.
[[gnu::target("avx2")]] inline __m256i Pack(const __m256i (&v)[4], __m256i order) {
  return _mm256_permutevar8x32_epi32(
      _mm256_packus_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[3])), order);
}

// The same sums, 32 pixels at a time, with 16-bit weights multiplied and
// added in pairs (vpmaddwd: sixteen products an instruction): blue with red,
// green with the unused byte (weight 0). Green's weight for Y is too large
// for 16 bits: half of it, doubled after. Every sum stays positive and in
// 0..255 once shifted, so the packs never saturate: the bytes are the formula's.
[[gnu::target("avx2")]] void ConvertRowAvx2(const std::uint8_t* bgrx, int width, std::uint8_t* y, std::uint8_t* cb,
                                            std::uint8_t* cr) {
  const __m256i low_bytes = _mm256_set1_epi16(0x00FF);
  const __m256i y_br = Weights(4064, 11966), y_g = Weights(20127, 0);
  const __m256i cb_br = Weights(28785, -6596), cb_g = Weights(-22189, 0);
  const __m256i cr_br = Weights(-2640, 28785), cr_g = Weights(-26145, 0);
  const __m256i ky = _mm256_set1_epi32((16 << 16) + (1 << 15));
  const __m256i kc = _mm256_set1_epi32((128 << 16) + (1 << 15));
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    __m256i ys[4], cbs[4], crs[4];
    for (int k = 0; k < 4; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgrx + 4 * (x + 8 * k)));
      const __m256i br = _mm256_and_si256(v, low_bytes);  // B, R
      const __m256i gx = _mm256_srli_epi16(v, 8);         // G, unused
      ys[k] = Sum(_mm256_madd_epi16(br, y_br), _mm256_madd_epi16(gx, y_g), 1, ky);
      cbs[k] = Sum(_mm256_madd_epi16(br, cb_br), _mm256_madd_epi16(gx, cb_g), 0, kc);
      crs[k] = Sum(_mm256_madd_epi16(br, cr_br), _mm256_madd_epi16(gx, cr_g), 0, kc);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + x), Pack(ys, order));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cb + x), Pack(cbs, order));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cr + x), Pack(crs, order));
  }
  ConvertRow(bgrx + 4 * x, width - x, y + x, cb + x, cr + x);
}

// The same again, 64 pixels at a time, where the processor has AVX-512BW.
// (Shifts and permutes are the zero-masked forms with every lane kept: GCC 12
// warns of the plain forms' undefined pass-through operand.)
[[gnu::target("avx512bw")]] inline __m512i Weights512(short first, short second) {
  return _mm512_set1_epi32(static_cast<int>(static_cast<unsigned short>(first) |
                                            static_cast<unsigned>(static_cast<unsigned short>(second)) << 16));
}

[[gnu::target("avx512bw")]] inline __m512i Sum512(__m512i blue_red, __m512i green, unsigned green_shift, __m512i k) {
  constexpr __mmask16 kAll = 0xFFFF;
  const __m512i sum =
      _mm512_add_epi32(_mm512_add_epi32(blue_red, _mm512_maskz_slli_epi32(kAll, green, green_shift)), k);
  return _mm512_maskz_srai_epi32(kAll, sum, 16);
}

// Groups of four pixels come out of the packs as 0 4 8 12 | 1 5 9 13 | ...
[[gnu::target("avx512bw")]] inline __m512i Pack512(const __m512i (&v)[4], __m512i order) {
  return _mm512_maskz_permutexvar_epi32(
      0xFFFF, order, _mm512_packus_epi16(_mm512_packs_epi32(v[0], v[1]), _mm512_packs_epi32(v[2], v[3])));
}

[[gnu::target("avx512bw")]] void ConvertRowAvx512(const std::uint8_t* bgrx, int width, std::uint8_t* y,
                                                  std::uint8_t* cb, std::uint8_t* cr) {
  const __m512i low_bytes = _mm512_set1_epi16(0x00FF);
  const __m512i y_br = Weights512(4064, 11966), y_g = Weights512(20127, 0);
  const __m512i cb_br = Weights512(28785, -6596), cb_g = Weights512(-22189, 0);
  const __m512i cr_br = Weights512(-2640, 28785), cr_g = Weights512(-26145, 0);
  const __m512i ky = _mm512_set1_epi32((16 << 16) + (1 << 15));
  const __m512i kc = _mm512_set1_epi32((128 << 16) + (1 << 15));
  const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  int x = 0;
  for (; x + 64 <= width; x += 64) {
    __m512i ys[4], cbs[4], crs[4];
    for (int k = 0; k < 4; ++k) {
      const __m512i v = _mm512_loadu_si512(bgrx + 4 * (x + 16 * k));
      const __m512i br = _mm512_and_si512(v, low_bytes);
      const __m512i gx = _mm512_srli_epi16(v, 8);
      ys[k] = Sum512(_mm512_madd_epi16(br, y_br), _mm512_madd_epi16(gx, y_g), 1, ky);
      cbs[k] = Sum512(_mm512_madd_epi16(br, cb_br), _mm512_madd_epi16(gx, cb_g), 0, kc);
      crs[k] = Sum512(_mm512_madd_epi16(br, cr_br), _mm512_madd_epi16(gx, cr_g), 0, kc);
    }
    _mm512_storeu_si512(y + x, Pack512(ys, order));
    _mm512_storeu_si512(cb + x, Pack512(cbs, order));
    _mm512_storeu_si512(cr + x, Pack512(crs, order));
  }
  ConvertRowAvx2(bgrx + 4 * x, width - x, y + x, cb + x, cr + x);
}
#endif

void ConvertAnyRow(const std::uint8_t* bgrx, int width, std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr) {
#if defined(__x86_64__) && defined(__GNUC__)
  const VectorLevel level = CpuVectorLevel();
  if (level == VectorLevel::kAvx512) return ConvertRowAvx512(bgrx, width, y, cb, cr);
  if (level == VectorLevel::kAvx2) return ConvertRowAvx2(bgrx, width, y, cb, cr);
#endif
  ConvertRow(bgrx, width, y, cb, cr);
}

}  // namespace

void BgrxToY4mFrame(const std::uint8_t* bgrx, int width, int height, int pitch, std::vector<std::uint8_t>& out) {
  const std::size_t plane = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  out.resize(Y4mFrameBytes(width, height));
  std::memcpy(out.data(), "FRAME\n", 6);
  std::uint8_t* y = out.data() + 6;
  for (int row = 0; row < height; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    ConvertAnyRow(bgrx + static_cast<std::ptrdiff_t>(row) * pitch, width, y + at, y + plane + at, y + 2 * plane + at);
  }
}

}  // namespace quelm::platform

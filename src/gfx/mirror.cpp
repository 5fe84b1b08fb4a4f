#include "gfx/mirror.h"

#include <array>

#include "base/cpu_features.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace quelm {
namespace {

// One reflected row, weight i / 128 towards the source from the pivot colour
// (34, 0, 0). A value below its pivot moves up towards it: lower end plus the
// scaled distance; with pivot 0 this is v * i / 128. Products stay below 2^14:
// 16-bit lanes. The rows never overlap, and are worked 32 bytes (8 pixels) at
// a time, byte for byte alike, so the compiler keeps whole vectors (of 32
// bytes with AVX2, see MirrorRow).
constexpr int kChunk = 32;
struct Pattern {
  std::array<std::uint8_t, kChunk> pivot{}, keep{};  // keep: the fourth byte of each pixel
  constexpr Pattern() {
    for (int k = 0; k < kChunk; ++k) {
      pivot[k] = k % 4 == 0 ? 34 : 0;
      keep[k] = k % 4 == 3 ? 0xFF : 0;
    }
  }
};
constexpr Pattern kPattern;

[[gnu::always_inline]] inline void MirrorRowLoop(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst,
                                                 int row_bytes, std::uint16_t weight) {
  for (int x = 0; x < row_bytes; x += kChunk) {
    for (int k = 0; k < kChunk; ++k) {
      const std::uint16_t v = src[x + k], p = kPattern.pivot[k];
      const std::uint16_t low = v < p ? v : p, high = v < p ? p : v;
      const auto result = static_cast<std::uint8_t>(low + (((high - low) * weight) >> 7));
      dst[x + k] = static_cast<std::uint8_t>((result & ~kPattern.keep[k]) | (dst[x + k] & kPattern.keep[k]));
    }
  }
}

// Where the processor has AVX2 a second copy of the loop takes 32 bytes per
// instruction.
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void MirrorRowAvx2(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst,
                                           int row_bytes, std::uint16_t weight) {
  MirrorRowLoop(src, dst, row_bytes, weight);
}
#endif

#if defined(__wasm_simd128__)
// For the browser, written out: the compiler's vectors of the loop above took
// four times as long as AVX2's. Byte lanes for the ends and the distance, 16-bit
// lanes for its product with the weight (below 2^14), narrowed back (below 2^7).
void MirrorRowWasm(const std::uint8_t* src, std::uint8_t* dst, int row_bytes, std::uint16_t weight) {
  const v128_t pivot = wasm_i32x4_splat(kPattern.pivot[0]);
  const v128_t keep = wasm_i32x4_splat(static_cast<std::int32_t>(0xFF000000u));
  const v128_t w = wasm_i16x8_splat(static_cast<std::int16_t>(weight));
  for (int x = 0; x < row_bytes; x += 16) {
    const v128_t v = wasm_v128_load(src + x);
    const v128_t low = wasm_u8x16_min(v, pivot);
    const v128_t distance = wasm_i8x16_sub(wasm_u8x16_max(v, pivot), low);
    const v128_t near = wasm_u16x8_shr(wasm_i16x8_mul(wasm_u16x8_extend_low_u8x16(distance), w), 7);
    const v128_t far = wasm_u16x8_shr(wasm_i16x8_mul(wasm_u16x8_extend_high_u8x16(distance), w), 7);
    const v128_t result = wasm_i8x16_add(low, wasm_u8x16_narrow_i16x8(near, far));
    wasm_v128_store(dst + x, wasm_v128_bitselect(wasm_v128_load(dst + x), result, keep));
  }
}
#endif

void MirrorRow(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst, int row_bytes, std::uint16_t weight) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (CpuHasAvx2()) return MirrorRowAvx2(src, dst, row_bytes, weight);
#elif defined(__wasm_simd128__)
  if (CpuHasWasmSimd128()) return MirrorRowWasm(src, dst, row_bytes, weight);
#endif
  MirrorRowLoop(src, dst, row_bytes, weight);
}

}  // namespace

void Mirror_Logo(FrameView band) {
  // Whole rows: the band's rows are a multiple of 8 pixels wide.
  for (int i = 0; i < 64; ++i)
    MirrorRow(band.Row(167 + i), band.Row(296 - i), band.width * 4, static_cast<std::uint16_t>(i));
}

}  // namespace quelm

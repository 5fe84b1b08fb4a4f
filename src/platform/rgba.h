#pragma once
// The canvas's RGBA form of the frame's pixels (blue, green, red, unused):
// red, green, blue, 255. One pixel, and with WebAssembly's vectors four; the
// presentation pass and the web display both write it.

#include <cstdint>
#include <cstring>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace quelm::platform {

// A pixel as read from the frame's bytes into a (little-endian) word.
inline std::uint32_t RgbaOf(std::uint32_t p) {
  const std::uint8_t rgba[4] = {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                static_cast<std::uint8_t>(p), 255};
  std::uint32_t v;
  std::memcpy(&v, rgba, 4);
  return v;
}

#if defined(__wasm_simd128__)
// Four pixels: a byte shuffle within each pixel, then the alpha byte.
inline v128_t RgbaVector(v128_t v) {
  return wasm_v128_or(wasm_i8x16_shuffle(v, v, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15),
                      wasm_i32x4_splat(static_cast<std::int32_t>(0xFF000000u)));
}
#endif

}  // namespace quelm::platform

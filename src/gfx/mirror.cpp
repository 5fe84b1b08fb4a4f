#include "gfx/mirror.h"

#include <array>

#include "base/cpu_features.h"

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

void MirrorRow(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst, int row_bytes, std::uint16_t weight) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (CpuHasAvx2()) return MirrorRowAvx2(src, dst, row_bytes, weight);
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

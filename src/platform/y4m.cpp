#include "platform/y4m.h"

#include <cstring>

namespace quelm::platform {

std::string Y4mHeader(int width, int height, int hz) {
  return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" + std::to_string(hz) +
         ":1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n";
}

namespace {

// One row; the planes never overlap the picture, which lets the compiler
// work on many pixels at once. The weights need 32-bit products: where the
// processor has AVX2 a second copy of the loop takes eight of them per
// instruction (chosen once, at load time; the same integers either way).
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target_clones("avx2", "default")]]
#endif
void ConvertRow(const std::uint8_t* __restrict bgrx, int width, std::uint8_t* __restrict y,
                std::uint8_t* __restrict cb, std::uint8_t* __restrict cr) {
  for (int x = 0; x < width; ++x) {
    const YCbCr c = BgrxToYCbCr(bgrx[4 * x], bgrx[4 * x + 1], bgrx[4 * x + 2]);
    y[x] = c.y;
    cb[x] = c.cb;
    cr[x] = c.cr;
  }
}

}  // namespace

void BgrxToY4mFrame(const std::uint8_t* bgrx, int width, int height, int pitch, std::vector<std::uint8_t>& out) {
  const std::size_t plane = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  out.resize(Y4mFrameBytes(width, height));
  std::memcpy(out.data(), "FRAME\n", 6);
  std::uint8_t* y = out.data() + 6;
  for (int row = 0; row < height; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    ConvertRow(bgrx + static_cast<std::ptrdiff_t>(row) * pitch, width, y + at, y + plane + at, y + 2 * plane + at);
  }
}

}  // namespace quelm::platform

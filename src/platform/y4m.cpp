#include "platform/y4m.h"

#include <cstring>

namespace quelm::platform {

std::string Y4mHeader(int width, int height, int hz) {
  return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" + std::to_string(hz) +
         ":1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n";
}

void BgrxToY4mFrame(const std::uint8_t* bgrx, int width, int height, int pitch, std::vector<std::uint8_t>& out) {
  const std::size_t plane = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  out.resize(Y4mFrameBytes(width, height));
  std::memcpy(out.data(), "FRAME\n", 6);
  std::uint8_t* y = out.data() + 6;
  std::uint8_t* cb = y + plane;
  std::uint8_t* cr = cb + plane;
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* p = bgrx + static_cast<std::ptrdiff_t>(row) * pitch;
    for (int x = 0; x < width; ++x, p += 4) {
      const YCbCr c = BgrxToYCbCr(p[0], p[1], p[2]);
      *y++ = c.y;
      *cb++ = c.cb;
      *cr++ = c.cr;
    }
  }
}

}  // namespace quelm::platform

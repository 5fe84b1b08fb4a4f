// YUV4MPEG2 (y4m) video: a text header, then per frame "FRAME\n" and the Y, Cb
// and Cr planes, 4:4:4, one byte per sample. Colours are BT.709, limited range
// (Y 16..235, Cb and Cr 16..240), converted from 32-bit BGRX pictures with
// integer arithmetic only, so that the same picture always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quelm::platform {

struct YCbCr {
  std::uint8_t y = 0, cb = 0, cr = 0;
};

// One pixel. 16.16 fixed-point weights, rounded to nearest; each row of weights
// sums exactly to its range (56,284 for Y, 0 for Cb and Cr), so greys stay grey.
constexpr YCbCr BgrxToYCbCr(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  constexpr std::int32_t kHalf = 1 << 15;
  const std::int32_t y = (11966 * r + 40254 * g + 4064 * b + (16 << 16) + kHalf) >> 16;
  const std::int32_t cb = (-6596 * r - 22189 * g + 28785 * b + (128 << 16) + kHalf) >> 16;
  const std::int32_t cr = (28785 * r - 26145 * g - 2640 * b + (128 << 16) + kHalf) >> 16;
  return {static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(cb), static_cast<std::uint8_t>(cr)};
}

// "YUV4MPEG2 W<width> H<height> F<hz>:1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n"
std::string Y4mHeader(int width, int height, int hz);

// Bytes of one frame in the stream: "FRAME\n" and three planes.
constexpr std::size_t Y4mFrameBytes(int width, int height) {
  return 6 + 3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Converts width x height BGRX pixels (rows `pitch` bytes apart) into one y4m
// frame, replacing the contents of `out`.
void BgrxToY4mFrame(const std::uint8_t* bgrx, int width, int height, int pitch, std::vector<std::uint8_t>& out);

}  // namespace quelm::platform

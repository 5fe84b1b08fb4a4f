// The frame buffer and the views the gfx routines draw into and read from: a
// pointer to row 0, a size in pixels and a row stride in bytes, 4 bytes a
// pixel (blue, green, red, 0).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quelm {

inline constexpr int kFrameWidth = 1024;
inline constexpr int kFrameHeight = 768;
inline constexpr int kFrameStride = 4096;  // bytes per row: blue, green, red, 0
using FrameBuffer = std::array<std::uint8_t, kFrameStride * kFrameHeight>;

struct FrameView {
  std::uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  int stride = 0;  // bytes from one row to the next

  std::uint8_t* Row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * stride; }
  // The part of this view from (x, y), width x height pixels; the caller keeps
  // it inside.
  FrameView Sub(int x, int y, int w, int h) const {
    return {Row(y) + 4 * static_cast<std::ptrdiff_t>(x), w, h, stride};
  }
  FrameView Rows(int y, int h) const { return Sub(0, y, width, h); }
};

struct ConstFrameView {
  const std::uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  int stride = 0;

  ConstFrameView() = default;
  ConstFrameView(const std::uint8_t* p, int w, int h, int s) : pixels(p), width(w), height(h), stride(s) {}
  ConstFrameView(FrameView v) : pixels(v.pixels), width(v.width), height(v.height), stride(v.stride) {}
  const std::uint8_t* Row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * stride; }
};

// The main scene's band: the two colour lines (its first and last rows) and
// what lies between them, where the letters, their mirror and the text pages
// are drawn and the bars stand.
inline constexpr int kBandTop = 234;
inline constexpr int kBandRows = 300;
inline constexpr int kBandBottom = kBandTop + kBandRows - 1;  // 533: the lower colour line
inline FrameView BandOf(FrameView frame) { return frame.Rows(kBandTop, kBandRows); }

inline FrameView ViewOf(FrameBuffer& frame) { return {frame.data(), kFrameWidth, kFrameHeight, kFrameStride}; }
inline ConstFrameView ViewOf(const FrameBuffer& frame) {
  return {frame.data(), kFrameWidth, kFrameHeight, kFrameStride};
}

}  // namespace quelm

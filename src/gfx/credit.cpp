/*
 * Scales a strip of grey levels by one brightness and writes the non-zero results into the frame
 * as blue-tinted pixels, keeping nothing between calls.
 */
#include "gfx/credit.h"

namespace quelm {
namespace {

constexpr int kCreditTop = kBandTop - 7;  // 227
constexpr int kCreditLeft = 930;
constexpr int kCreditWidth = 90;
constexpr int kCreditHeight = 5;
constexpr int kCreditStride = 640;

}  // namespace

void DrawCreditStrip(FrameView frame, std::span<const std::uint8_t> strip, int m) {
  // The last row needs only its 90 pixels, not a whole stride: 640 * 4 + 90 = 2650 bytes.
  if (strip.size() < static_cast<std::size_t>(kCreditStride * (kCreditHeight - 1) + kCreditWidth)) return;
  const FrameView area = frame.Sub(kCreditLeft, kCreditTop, kCreditWidth, kCreditHeight);
  for (int i = 0; i < kCreditHeight; ++i) {
    const std::uint8_t* src = strip.data() + kCreditStride * i;
    std::uint8_t* dst = area.Row(i);
    for (int k = 0; k < kCreditWidth; ++k, dst += 4) {
      const int v = m * src[k];
      // Tests the full product, before the cut to 8 bits: 32 * 8 = 256 is still drawn, as blue 0,
      // green and red 128.
      if (v == 0) continue;
      dst[0] = static_cast<std::uint8_t>(v);
      dst[1] = static_cast<std::uint8_t>(v / 2);
      dst[2] = static_cast<std::uint8_t>(v / 2);
    }
  }
}

}  // namespace quelm

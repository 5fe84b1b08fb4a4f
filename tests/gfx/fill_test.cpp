#include <gtest/gtest.h>

#include <vector>

#include "base/cpu_features.h"
#include "gfx/fill.h"

namespace quelm {
namespace {

// Sub-views of a small frame, with and without gaps between their rows and of
// widths either side of a vector's eight pixels: exactly the view's pixels
// change, all four bytes, on every route the processor allows.
TEST(FillRect, FillsExactlyTheViewOnEveryRoute) {
  constexpr int kWidth = 40, kHeight = 6;
  struct Case {
    int x, y, w, h;
  };
  const Case cases[] = {{0, 0, kWidth, kHeight}, {0, 2, kWidth, 3}, {3, 1, 1, 4}, {5, 0, 8, 6},
                        {7, 3, 29, 2},           {1, 1, 0, 3}};
  for (const VectorLevel level : SupportedVectorLevels())
    for (const Case& c : cases) {
      const ScopedVectorLevel route(level);
      std::vector<std::uint32_t> pixels(kWidth * kHeight, 0xA5A5A5A5u);
      const FrameView frame{reinterpret_cast<std::uint8_t*>(pixels.data()), kWidth, kHeight, 4 * kWidth};
      FillRect(frame.Sub(c.x, c.y, c.w, c.h), Bgr(1, 2, 3));
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
          ASSERT_EQ(pixels[static_cast<std::size_t>(y * kWidth + x)], inside ? 0x00030201u : 0xA5A5A5A5u)
              << VectorLevelName(level) << ": view " << c.x << "," << c.y << " " << c.w << "x" << c.h << " at " << x
              << "," << y;
        }
    }
}

}  // namespace
}  // namespace quelm

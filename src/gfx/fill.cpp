#include "gfx/fill.h"

#include <cstring>

#include "base/cpu_features.h"

namespace quelm {
namespace {

constexpr std::uint8_t kBandBlue = 34;

// Pixels of one colour from p on: plain stores, which the compiler makes whole
// vectors (of 32 bytes with AVX2); a row-by-row memcpy of a band row was a
// slow string move.
[[gnu::always_inline]] inline void FillPixelsLoop(std::uint8_t* p, std::size_t pixels, std::uint32_t value) {
  for (std::size_t n = 0; n < pixels; ++n) std::memcpy(p + 4 * n, &value, 4);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void FillPixelsAvx2(std::uint8_t* p, std::size_t pixels, std::uint32_t value) {
  FillPixelsLoop(p, pixels, value);
}
#endif

void FillPixels(std::uint8_t* p, std::size_t pixels, std::uint32_t value) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (CpuHasAvx2()) return FillPixelsAvx2(p, pixels, value);
#endif
  FillPixelsLoop(p, pixels, value);
}

}  // namespace

void FillRect(FrameView view, std::uint32_t pixel) {
  if (view.width <= 0 || view.height <= 0) return;
  const auto width = static_cast<std::size_t>(view.width);
  if (view.stride == 4 * view.width) {  // rows without a gap: one run
    FillPixels(view.pixels, width * static_cast<std::size_t>(view.height), pixel);
    return;
  }
  for (int y = 0; y < view.height; ++y) FillPixels(view.Row(y), width, pixel);
}

void DrawBackdrop(FrameView frame, const ColourLine& line) {
  // The black rows go first, so that the band, which the letters and the
  // mirror work on next, is the part of the frame still in the cache.
  FillRect(frame.Rows(0, kBandTop), 0);
  FillRect(frame.Rows(kBandBottom + 1, frame.height - kBandBottom - 1), 0);
  const FrameView band = BandOf(frame);
  std::memcpy(band.Row(0), line.data(), 4 * static_cast<std::size_t>(band.width));
  FillRect(band.Rows(1, kBandRows - 2), Bgr(kBandBlue, 0, 0));
  std::memcpy(band.Row(kBandRows - 1), line.data(), 4 * static_cast<std::size_t>(band.width));
}

}  // namespace quelm

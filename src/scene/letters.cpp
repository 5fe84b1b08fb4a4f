#include <cmath>
#include <cstring>
#include <numbers>

#include "gfx/letter_blit.h"
#include "gfx/mirror.h"
#include "scene/scene_stages.h"

namespace quelm {
namespace {

// Swing amplitude, centre and glyph slot of each letter in reading order. At
// sine -1 every letter stands at centre - amplitude: the readable logo.
struct LetterSwing {
  int amplitude, centre, src_x, width;
};
constexpr LetterSwing kLetters[kLetterCount] = {
    {328, 462, 0, 100},   {228, 470, 110, 80},  {148, 476, 196, 78},  {70, 478, 278, 72},   {-2, 490, 364, 64},
    {-134, 500, 474, 56}, {-200, 502, 548, 76}, {-266, 508, 474, 56}, {-328, 506, 474, 56},
};

constexpr std::uint8_t kBackdropBlue = 34;

// Pixels of one colour (byte 3 included) from p on: plain stores, which the
// compiler makes whole vectors (of 32 bytes with AVX2, chosen by a plain
// test: an ifunc clone would stop ThreadSanitizer's start-up); a row-by-row
// memcpy of a band row was a slow string move.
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
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return FillPixelsAvx2(p, pixels, value);
#endif
  FillPixelsLoop(p, pixels, value);
}

}  // namespace

void Backdrop_And_Letters(SceneState& s) {
  // Backdrop: black, colour line, band colour, colour line, black. The black
  // rows go first, so that the band, which the letters and the mirror work on
  // next, is the part of the frame still in the cache.
  std::memset(s.Row(0), 0, static_cast<std::size_t>(234) * kFrameStride);
  std::memset(s.Row(534), 0, static_cast<std::size_t>(kFrameHeight - 534) * kFrameStride);
  std::memcpy(s.Row(234), s.GfxLine.data(), kFrameStride);
  static_assert(kFrameStride == 4 * kFrameWidth, "the band's rows follow each other without a gap");
  FillPixels(s.Row(235), static_cast<std::size_t>(533 - 235) * kFrameWidth, kBackdropBlue);  // blue, green 0, red 0
  std::memcpy(s.Row(533), s.GfxLine.data(), kFrameStride);

  // The draw order flips where the first letter stood at an extreme in the previous tick.
  if (s.LetterX[0] == 134) s.LetterOrderReversed = false;
  if (s.LetterX[0] == 790) s.LetterOrderReversed = true;

  // One shared sine per tick, in extended precision; 1024 angle units per turn.
  const long double sine = std::sin(static_cast<long double>(s.SwingAngle) * std::numbers::pi_v<long double> / 512.0L);
  for (int i = 0; i < kLetterCount; ++i)
    s.LetterX[i] = kLetters[i].centre + static_cast<std::int32_t>(std::nearbyint(kLetters[i].amplitude * sine));
  // Never wrapped on purpose; after 2^31 units it runs on from -2^31, which is
  // the same phase (2^32 is a multiple of 1024), without signed overflow.
  s.SwingAngle = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.SwingAngle) + 4u);

  const FrameView frame = s.View();
  const ConstFrameView logo = ViewOf(s.LogoImage);
  for (int k = 0; k < kLetterCount; ++k) {
    const int i = s.LetterOrderReversed ? kLetterCount - 1 - k : k;
    Copy_Letter(frame, logo, s.LogoShader, s.LetterX[i], kLetters[i].src_x, kLetters[i].width);
  }
  if (s.MirrorEffect) Mirror_Logo(frame);
}

}  // namespace quelm

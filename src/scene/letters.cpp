#include <cmath>
#include <cstring>
#include <numbers>

#include "gfx/fill.h"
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

}  // namespace

void Backdrop_And_Letters(SceneState& s) {
  const FrameView frame = s.View();
  DrawBackdrop(frame, s.GfxLine);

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

  const FrameView band = BandOf(frame);
  const ConstFrameView logo = ViewOf(s.LogoImage);
  for (int k = 0; k < kLetterCount; ++k) {
    const int i = s.LetterOrderReversed ? kLetterCount - 1 - k : k;
    Copy_Letter(band, logo, s.LogoShader, s.LetterX[i], kLetters[i].src_x, kLetters[i].width);
  }
  if (s.MirrorEffect) Mirror_Logo(band);
}

}  // namespace quelm

#include "scene/scene_state.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "gfx/logo.h"
#include "gfx/writer.h"

namespace quelm {
namespace {

// x rounded to a 64-bit mantissa (nearest, halves to even): the x87
// extended format. Where long double is wider (IEEE quad, as in WebAssembly)
// every step below is rounded to it, so that the tables come out the same as
// on x86; where long double is that format already this does nothing.
long double Extended(long double x) {
  if constexpr (std::numeric_limits<long double>::digits == 64) {
    return x;
  } else {
    if (x == 0 || !std::isfinite(x)) return x;
    int exponent = 0;
    const long double mantissa = std::frexp(x, &exponent);  // 0.5 <= |mantissa| < 1
    return std::ldexp(std::nearbyint(std::ldexp(mantissa, 64)), exponent - 64);
  }
}

// sin(numerator * pi / divisor) in x87 extended precision, rounded to the
// nearest integer with halves to even (the default rounding mode). With this
// precision sin(10 pi / 60) is exactly 1/2, which decides six curtain entries.
std::int32_t RoundedSineProduct(long double amplitude, int numerator, int divisor) {
  // Pi in the extended format, written out: some libraries give
  // std::numbers::pi_v<long double> only a double's precision.
  constexpr long double pi = 0xc.90fdaa22168c235p-2L;
  const long double angle =
      Extended(Extended(static_cast<long double>(numerator) * pi) / static_cast<long double>(divisor));
  return static_cast<std::int32_t>(std::nearbyint(Extended(amplitude * Extended(std::sin(angle)))));
}

}  // namespace

std::unique_ptr<SceneState> MakeSceneState() { return std::make_unique<SceneState>(); }

void ResetSceneVariables(SceneState& s) {
  s.RevealDone = false;
  s.QuitRequested = false;
  s.ShowFps = false;
  s.ShadowWriter = true;
  s.LogoShader = true;
  s.MirrorEffect = true;
  s.SwingAngle = 0;
  s.LetterOrderReversed = false;
  s.LetterX = {134};
  s.WriterCursor = 0;
  for (int j = 0; j < kColumnCount; ++j) {
    s.ColumnLevel[j] = j + 32;
    s.FallStep[j] = 1 - j;
  }
  s.CurtainTick = 0;
}

void FillCurtainTable(std::array<std::int32_t, kCurtainTicks + 1>& table) {
  static constexpr int kArcAmplitude[11] = {534, 117, 117, 58, 58, 29, 29, 14, 14, 7, 7};
  for (int t = 0; t < 30; ++t) table[t] = -300;
  // Eleven arcs of 30 ticks; neighbours share (and agree on) their end entry.
  for (int n = 1; n <= 11; ++n) {
    for (int i = 0; i <= 30; ++i) {
      const int k = (n % 2 == 1) ? 30 - i : i;
      table[30 * n + i] = kBandTop - RoundedSineProduct(kArcAmplitude[n - 1], k, 60);
    }
  }
}

void FillFallTable(std::array<std::int32_t, kFallSteps>& table) {
  for (int l = 0; l < kFallSteps; ++l) table[l] = 790 - RoundedSineProduct(557, 40 - l, 81);
}

void PrepareScene(SceneState& s) {
  ResetSceneVariables(s);
  Fill_Writer_Tables(s);
  s.WriterCursor = 0;
  Intro_Writer(s);
  Calculate_GFX_Line(s.GfxLine);
  Depack_QLM_Logo(s.LogoImage);
  FillFallTable(s.FallTable);
  FillCurtainTable(s.CurtainTable);
}

}  // namespace quelm

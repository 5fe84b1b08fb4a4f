// A scene record ready for the curtain and the main scene's own drawing: start
// values, curtain table, colour line and logo, without the text pages.
#pragma once

#include <memory>

#include "gfx/logo.h"
#include "scene/scene_state.h"

namespace quelm::testing {

inline std::unique_ptr<SceneState> MakeDrawingScene() {
  auto s = MakeSceneState();
  ResetSceneVariables(*s);
  FillCurtainTable(s->CurtainTable);
  Calculate_GFX_Line(s->GfxLine);
  Depack_QLM_Logo(s->LogoImage);
  return s;
}

// Bytes 0..3 of frame pixel (x, y).
inline std::array<int, 4> PixelAt(const SceneState& s, int x, int y) {
  const std::uint8_t* p = s.Row(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

// True when every pixel of row y is (blue, green, red, 0).
inline bool RowIs(const SceneState& s, int y, int blue, int green, int red) {
  const std::uint8_t* p = s.Row(y);
  for (int x = 0; x < kFrameWidth; ++x, p += 4)
    if (p[0] != blue || p[1] != green || p[2] != red || p[3] != 0) return false;
  return true;
}

}  // namespace quelm::testing

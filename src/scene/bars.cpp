// The 32 column bars that open and close the main scene, the closing fall,
// and the credit strip above the band's right end.
#include <algorithm>

#include "assets/credit_raw.h"
#include "gfx/credit.h"
#include "gfx/fill.h"
#include "scene/scene_stages.h"

namespace quelm {
namespace {

constexpr int kBarWidth = 32;
constexpr int kLastFallStep = 65;  // FallStep[31] at the end of the fall

// Grey `grey` over columns left .. left + width - 1 of rows top .. top + rows - 1.
void FillGrey(SceneState& s, int left, int width, int top, int rows, int grey) {
  FillRect(s.View().Sub(left, top, width, rows), Grey(grey));
}

// Bar j covers the right-most min(level, 32) of its 32 columns, grey 8w - 1.
void DrawStandingBars(SceneState& s) {
  for (int j = 0; j < kColumnCount; ++j) {
    const int w = std::min(s.ColumnLevel[j], kBarWidth);
    if (w > 0) FillGrey(s, kBarWidth * j + kBarWidth - w, w, kBandTop, kBandRows, 8 * w - 1);
  }
}

}  // namespace

void Opening_Bars(SceneState& s) {
  if (s.ColumnLevel[31] > 0)
    for (auto& level : s.ColumnLevel) --level;
  if (s.ColumnLevel[31] == 0) s.RevealDone = true;
  DrawStandingBars(s);
}

SceneRequests Closing_Sequence(SceneState& s) {
  if (s.ColumnLevel[0] < kBarWidth)
    for (auto& level : s.ColumnLevel) ++level;
  DrawStandingBars(s);
  if (s.ColumnLevel[0] == kBarWidth) {
    FillRect(s.View(), 0);
    // Bars 2k and 2k + 1 reach the same step: the first increment below lets
    // the odd bar catch up with its even neighbour while both wait at 0.
    for (int j = 0; j < kColumnCount; ++j) {
      if (s.FallStep[j] < 1) ++s.FallStep[j];
      const int g = std::clamp(s.FallStep[j], 0, kFallSteps - 1);
      const int top = s.FallTable[g];
      if (kFrameHeight - top > 0)
        FillGrey(s, kBarWidth * j, kBarWidth, top, std::min(kFrameHeight - top, kBandRows), 255 - 5 * g);
      ++s.FallStep[j];
    }
  }
  SceneRequests requests;
  if (s.FallStep[31] == kLastFallStep) requests.stop_music = requests.destroy_music = requests.close_form = true;
  return requests;
}

void Credit_Strip(SceneState& s) {
  const int m = std::clamp(kBarWidth - s.ColumnLevel[0], 0, kBarWidth);
  if (m > 0) DrawCreditStrip(s.View(), assets::credit_raw(), m);
}

}  // namespace quelm

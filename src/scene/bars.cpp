#include "scene/scene_stages.h"

namespace quelm {

void Opening_Bars(SceneState& s) {
  if (s.ColumnLevel[31] > 0)
    for (auto& level : s.ColumnLevel) --level;
  if (s.ColumnLevel[31] == 0) s.RevealDone = 1;
}

void Closing_Sequence(SceneState&, SceneHost&) {}

void Credit_Strip(SceneState&) {}

}  // namespace quelm

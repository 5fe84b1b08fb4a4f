#include "scene/scene_stages.h"

namespace quelm {

void Backdrop_And_Letters(SceneState& s) {
  s.Frame.fill(0);
  s.SwingAngle += 4;
}

}  // namespace quelm

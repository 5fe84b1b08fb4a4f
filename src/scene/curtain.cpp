#include "scene/scene_stages.h"

namespace quelm {

void Opening_Curtain(SceneState& s, SceneHost& host) {
  s.Frame.fill(0);
  if (++s.CurtainTick == kCurtainTicks) host.PlayMusic();
}

}  // namespace quelm

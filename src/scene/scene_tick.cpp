#include "gfx/writer.h"
#include "scene/scene_stages.h"

namespace quelm {

void RunSceneStages(SceneState& s, SceneHost& host) {
  if (s.CurtainTick < kCurtainTicks) Opening_Curtain(s, host);
  // In the tick in which the curtain ends, the main scene paints over it at once.
  if (s.CurtainTick == kCurtainTicks) {
    Backdrop_And_Letters(s);
    Writer_Page_Cycle(s);
    if (s.RevealDone == 0) Opening_Bars(s);
  }
  if (s.QuitRequested == 1 && s.RevealDone == 1) Closing_Sequence(s, host);
  Credit_Strip(s);
}

}  // namespace quelm

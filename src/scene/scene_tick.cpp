#include "gfx/writer.h"
#include "scene/scene_stages.h"

namespace quelm {

SceneRequests RunSceneStages(SceneState& s) {
  SceneRequests requests;
  if (s.CurtainTick < kCurtainTicks) requests |= Opening_Curtain(s);
  // In the tick in which the curtain ends, the main scene paints over it at once.
  if (s.CurtainTick == kCurtainTicks) {
    Backdrop_And_Letters(s);
    Writer_Page_Cycle(s, BandOf(s.View()), s.ShadowWriter);
    if (!s.RevealDone) Opening_Bars(s);
  }
  if (s.QuitRequested && s.RevealDone) requests |= Closing_Sequence(s);
  Credit_Strip(s);
  return requests;
}

}  // namespace quelm

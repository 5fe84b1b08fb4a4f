#include <algorithm>

#include "gfx/fill.h"
#include "scene/scene_stages.h"

namespace quelm {

SceneRequests Opening_Curtain(SceneState& s) {
  const FrameView frame = s.View();
  FillRect(frame, 0);
  const int top = s.CurtainTable[s.CurtainTick];
  // Above the frame the curtain shows its lower top + 300 rows; on screen it is 299 rows high.
  int first = 0, last = -1;
  if (top < 0 && top > -300) {
    last = top + 299;
  } else if (top >= 0) {
    first = top;
    last = top + 298;
  }
  last = std::min(last, kFrameHeight - 1);
  if (first <= last) FillRect(frame.Rows(first, last - first + 1), Grey(255));
  SceneRequests requests;
  requests.play_music = ++s.CurtainTick == kCurtainTicks;
  return requests;
}

}  // namespace quelm

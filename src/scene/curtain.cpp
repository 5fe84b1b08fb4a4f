#include <algorithm>
#include <cstring>

#include "scene/scene_stages.h"

namespace quelm {

SceneRequests Opening_Curtain(SceneState& s) {
  s.Frame.fill(0);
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
  if (first <= last) {
    std::uint8_t* row = s.Row(first);
    for (int x = 0; x < kFrameWidth; ++x) row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 255;
    for (int y = first + 1; y <= last; ++y) std::memcpy(s.Row(y), row, kFrameStride);
  }
  SceneRequests requests;
  requests.PlayMusic = ++s.CurtainTick == kCurtainTicks;
  return requests;
}

}  // namespace quelm

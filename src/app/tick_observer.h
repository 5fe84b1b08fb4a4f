// Looks on at the frame tick from outside: scripted keys, frame dumps, the
// tick limit, capture. Drawing ticks are counted from 1, the first tick that
// passes the can-draw test; ticks that cannot draw are not counted.
#pragma once

#include <cstdint>

#include "platform/surface.h"

namespace quelm {

class TickObserver {
 public:
  virtual ~TickObserver() = default;
  // Just before drawing tick `tick` does anything; keys given to the form here
  // act as if pressed between the previous tick and this one.
  virtual void BeforeDrawingTick(std::int64_t tick) = 0;
  // The finished picture of drawing tick `tick` (the back surface with the
  // frame-rate line), just before the flip presents it.
  virtual void FrameReady(std::int64_t tick, const platform::Surface& frame) = 0;
};

}  // namespace quelm

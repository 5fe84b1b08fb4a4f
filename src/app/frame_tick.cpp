#include <cstdio>

#include "app/main_form.h"
#include "app/presentation.h"
#include "scene/scene_stages.h"

namespace quelm {

bool TMainForm::TimerPass() {
  if (closed_ || !DXTimer.Enabled()) return false;
  DXTimer.CountTick();
  return DXTimerTimer(0);
}

bool TMainForm::DXTimerTimer(int /*lag_count*/) {
  // Head: nothing moves while the display cannot draw.
  if (!DXDraw.CanDraw()) return false;
  if (!observers_.empty()) {
    for (TickObserver* o : observers_) o->BeforeDrawingTick(drawing_ticks_ + 1);
    // A key may have switched the mode (or closed the form) in between.
    if (closed_ || !DXDraw.CanDraw()) return false;
  }
  ++drawing_ticks_;
  // The back surface is cleared by the presentation below, in its pass.
  platform::Surface& back = DXDraw.BackSurface();
  if (!OffscreenSurface || OffscreenSurface->IsLost()) {
    // No restore: the whole frame is copied in below anyway.
    OffscreenSurface = DXDraw.CreateSurface(kFrameWidth, kFrameHeight);
    if (!OffscreenSurface) {
      std::fprintf(stderr, "quelm: Surface cannot be made\n");
      Close(1);
      return false;
    }
  }

  ActOn(options_.scene_stages(*scene_));

  // Tail.
  PresentFrame(scene_->Frame, *OffscreenSurface, back);
  if (scene_->ShowFps) DrawFrameRateLine(back, DXTimer.FrameRate());
  for (TickObserver* o : observers_) o->FrameReady(drawing_ticks_, back);
  DXDraw.Flip();
  return true;
}

}  // namespace quelm

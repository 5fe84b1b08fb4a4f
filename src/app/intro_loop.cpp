#include "app/intro_loop.h"

namespace quelm {

bool IntroLoop::Round() {
  if (form_.Closed()) return false;
  events_.clear();
  // While nothing can be drawn, wait for the window instead of spinning.
  display_.PollEvents(events_, idle_ && !held_ ? 50 : 0);
  for (const platform::DisplayEvent& e : events_) {
    if (e.kind == platform::DisplayEvent::Kind::kClose) {
      // The window's close command: no closing sequence.
      form_.Close(0);
      return false;
    }
    if (held_) continue;
    form_.FormKeyDown(e.key.key, e.key.shift);
    if (form_.Closed()) return false;
  }
  if (held_) {
    display_.Flip();
  } else {
    idle_ = !form_.TimerPass();
  }
  return !form_.Closed();
}

int IntroLoop::Run() {
  form_.Show();
  while (Round()) {
  }
  form_.Hide();
  return form_.ExitCode();
}

}  // namespace quelm

// The message loop: the window's events between ticks, then one idle pass of
// the frame timer, round after round until the form closes.
#pragma once

#include <vector>

#include "app/main_form.h"
#include "platform/display.h"

namespace quelm {

class IntroLoop {
 public:
  IntroLoop(TMainForm& form, platform::Display& display) : form_(form), display_(display) {}

  // One round. False once the form has closed.
  bool Round();
  // Shows the form, runs rounds until it closes and hides it; the exit code.
  int Run();

  // Stops the ticks and keeps presenting the last frame until the form is
  // closed (so that a screenshot can be taken of a known tick).
  void Hold() { held_ = true; }

 private:
  TMainForm& form_;
  platform::Display& display_;
  std::vector<platform::DisplayEvent> events_;
  bool held_ = false;
  bool idle_ = false;  // the last tick did not draw
};

}  // namespace quelm

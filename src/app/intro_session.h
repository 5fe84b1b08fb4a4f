// The intro as every front end runs it (the window, capture, the web page):
// the form created on a display and a clock, the message loop around it, and
// the options' scripted keys, frame dumps and tick limit watching its ticks.
#pragma once

#include "app/intro_loop.h"
#include "app/main_form.h"
#include "app/options.h"
#include "app/scripted_run.h"
#include "platform/clock.h"
#include "platform/display.h"

namespace quelm {

class IntroSession {
 public:
  // Creates the form (FormCreate), in the window mode when options.window
  // says so. `options` must outlive the session.
  IntroSession(platform::Display& display, platform::Clock& clock, const Options& options,
               FormOptions form_options = {});
  IntroSession(const IntroSession&) = delete;
  IntroSession& operator=(const IntroSession&) = delete;

  TMainForm& Form() { return form_; }
  IntroLoop& Loop() { return loop_; }

 private:
  TMainForm form_;
  IntroLoop loop_;
  ScriptedRun script_;
};

}  // namespace quelm

// A form on the headless display (with its fault hooks) and virtual time, ready to tick.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "app/main_form.h"
#include "platform/clock.h"
#include "support/faulty_display.h"

namespace quelm::testing {

struct HeadlessForm {
  platform::VirtualClock clock;
  FaultyDisplay display{&clock, 60};
  TMainForm form;

  // `options.scene_stages`: what the frame tick draws (the intro's scene unless given).
  explicit HeadlessForm(FormOptions options = {}) : form(display, clock, std::move(options)) { form.FormCreate(); }
  SceneState& scene() { return form.Scene(); }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) form.TimerPass();
  }
  void Key(std::uint16_t key, platform::ShiftState shift = 0) { form.FormKeyDown(key, shift); }
};

}  // namespace quelm::testing

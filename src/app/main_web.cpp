// The intro in a web page. The page calls in: quelm_start on the click that
// starts the sound, quelm_start_test for a deterministic run to a frame
// (index.html?ticks=N&keys=LIST[&each]), quelm_frame on every animation frame and
// quelm_sound_played whenever the sound sink reports progress. The form, the
// message loop and the scripted keys are the native ones; only the display,
// the clock, the sound output and the pacing belong to the page.
#include <emscripten/emscripten.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "app/intro_session.h"
#include "app/options.h"
#include "audio/audio_web.h"
#include "platform/display_web.h"
#include "audio/pass_thread_web.h"
#include "platform/tick_schedule.h"

namespace quelm {
namespace {

constexpr int kHz = platform::kDefaultTickRate;
// In test mode one animation frame runs ticks for at most this long, so that
// the page stays responsive while it runs as fast as it can.
constexpr double kTestSliceMs = 40.0;

enum FrameState { kRunning = 0, kEnded = 1, kHeld = 2 };

// One run of the intro, from FormCreate to the end of the closing sequence.
class WebIntro {
 public:
  // sound null: silent. test: virtual clock, no full screen, ticks as fast as
  // possible, presenting the held frame only or, with present_each, every one.
  WebIntro(audio::WebAudioOutput* sound, const Options& options, bool test, bool present_each = false)
      : options_(options), test_(test), present_each_(present_each) {
    // The page is the window; full screen waits for Space or Alt+Enter.
    options_.window = !test;
    platform::WebDisplayOptions display_options;
    display_options.hz = kHz;
    if (test) {
      virtual_clock_ = std::make_unique<platform::VirtualClock>();
      display_options.clock = virtual_clock_.get();
      display_options.full_screen_api = false;
      display_options.watch_visibility = false;
    }
    display_ = std::make_unique<platform::WebDisplay>(display_options);
    FormOptions form_options;
    if (sound != nullptr) form_options.open_audio = [sound] { return sound->OpenDevice(); };
    session_ = std::make_unique<IntroSession>(*display_, Clock(), options_, std::move(form_options));
    form_ = &session_->Form();
    loop_ = &session_->Loop();
    form_->Show();
  }

  void Repaint() { display_->Repaint(true); }

  FrameState Frame(double now_ms) {
    if (ended_) return kEnded;
    if (test_) return TestFrame();
    if (display_->TakeFullScreenLost()) form_->DXSwitchVideoMode();
    const int due = schedule_.TicksDue(static_cast<std::int64_t>(now_ms * 1000.0));
    for (int i = 0; i < due && !ended_; ++i) ended_ = !loop_->Round();
    display_->Present();
    if (ended_) form_->Hide();
    return ended_ ? kEnded : kRunning;
  }

 private:
  platform::Clock& Clock() {
    if (virtual_clock_) return *virtual_clock_;
    return web_clock_;
  }

  // The scripted run holds the loop in the tick it was asked for; from then
  // on no tick draws, so the count stays there.
  bool Held() const { return options_.hold && form_->DrawingTicks() >= *options_.hold; }

  FrameState TestFrame() {
    if (Held()) return kHeld;
    const double start = emscripten_get_now();
    while (!Held() && !ended_ && emscripten_get_now() - start < kTestSliceMs) {
      ended_ = !loop_->Round();
      if (present_each_) display_->Present();
    }
    if (Held()) {
      display_->Present();
      display_->SetCaption("quelm: holding frame " + std::to_string(form_->DrawingTicks()));
      return kHeld;
    }
    if (ended_) {
      display_->Present();
      display_->SetCaption("quelm: ended at frame " + std::to_string(form_->DrawingTicks()));
      form_->Hide();
      return kEnded;
    }
    return kRunning;
  }

  Options options_;
  bool test_;
  bool present_each_;
  platform::WebClock web_clock_;
  std::unique_ptr<platform::VirtualClock> virtual_clock_;
  std::unique_ptr<platform::WebDisplay> display_;
  std::unique_ptr<IntroSession> session_;
  TMainForm* form_ = nullptr;
  IntroLoop* loop_ = nullptr;
  platform::TickSchedule schedule_{kHz};
  bool ended_ = false;
};

struct Page {
  std::unique_ptr<audio::WebAudioOutput> sound;  // made with the first start that has sound
  std::unique_ptr<WebIntro> intro;
  std::int64_t played = 0;  // frames the sound sink has played: the audio clock
  std::string message;      // what quelm_start_test answers
};

Page& ThePage() {
  static Page page;
  return page;
}

void PumpSound() {
  Page& page = ThePage();
  if (!page.sound) return;
  audio::RunDuePassThreads(page.played * 1000 / audio::WebAudioOutput::kSampleRate);
  page.sound->Feed(page.played);
}

}  // namespace
}  // namespace quelm

extern "C" {

// Starts the intro (again, after an end): curtain first.
EMSCRIPTEN_KEEPALIVE int quelm_start(int with_sound) {
  using namespace quelm;
  Page& page = ThePage();
  page.intro.reset();
  if (with_sound && !page.sound) page.sound = std::make_unique<audio::WebAudioOutput>();
  page.intro = std::make_unique<WebIntro>(with_sound ? page.sound.get() : nullptr, Options{}, false);
  return 0;
}

// Runs silently on a virtual clock up to drawing tick `ticks` and holds that
// frame, with `keys` as quelm --keys takes them; each non-zero: every frame
// presented on the way. "" when started, else why not.
EMSCRIPTEN_KEEPALIVE const char* quelm_start_test(const char* ticks, const char* keys, int each) {
  using namespace quelm;
  Page& page = ThePage();
  page.intro.reset();
  Options options;
  const std::string tick_text = ticks;
  std::int64_t hold = 0;
  const auto [end, ec] = std::from_chars(tick_text.data(), tick_text.data() + tick_text.size(), hold);
  if (tick_text.empty() || ec != std::errc() || end != tick_text.data() + tick_text.size() || hold < 1) {
    page.message = "ticks must be a whole number of 1 or more, not '" + tick_text + "'";
    return page.message.c_str();
  }
  options.hold = hold;
  std::string error;
  if (keys[0] != '\0' && !ParseKeyList(keys, options.keys, error)) {
    page.message = "keys: " + error;
    return page.message.c_str();
  }
  page.intro = std::make_unique<WebIntro>(nullptr, options, true, each != 0);
  page.message.clear();
  return page.message.c_str();
}

// One animation frame: 0 running, 1 ended, 2 holding a frame (test mode).
EMSCRIPTEN_KEEPALIVE int quelm_frame(double now_ms) {
  using namespace quelm;
  Page& page = ThePage();
  if (!page.intro) return kEnded;
  const FrameState state = page.intro->Frame(now_ms);
  PumpSound();
  return state;
}

// Puts the whole current frame on the canvas again, as if the canvas held
// none of it: the cost of presenting a frame that changed everywhere, apart
// from the ticks that draw it.
EMSCRIPTEN_KEEPALIVE void quelm_repaint() {
  using namespace quelm;
  Page& page = ThePage();
  if (page.intro) page.intro->Repaint();
}

// The sound sink has played `frames` frames since it started.
EMSCRIPTEN_KEEPALIVE void quelm_sound_played(double frames) {
  using namespace quelm;
  Page& page = ThePage();
  page.played = static_cast<std::int64_t>(frames);
  PumpSound();
}

}  // extern "C"

int main() { return 0; }

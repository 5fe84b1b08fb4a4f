#include "app/run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "app/capture.h"
#include "app/intro_session.h"
#include "audio/audio_device.h"
#include "platform/display_headless.h"
#include "platform/display_sdl.h"

namespace quelm {
namespace {

int RunOn(platform::Display& display, platform::Clock& clock, const Options& options) {
  FormOptions form_options;
  // Headless runs are silent; otherwise the default output, or silence and one line on stderr.
  if (!options.headless)
    form_options.open_audio = [] {
      std::string error;
      if (auto device = audio::OpenSdlAudioDevice(kIntroAudioFormat, error)) return device;
      std::fprintf(stderr, "quelm: no audio output (%s), running silently\n", error.c_str());
      return audio::MakeNullAudioDevice();
    };
  if (options.fullscreen_desktop) form_options.full_screen_kind = platform::FullScreenKind::kDesktop;
  IntroSession session(display, clock, options, std::move(form_options));
  return session.Loop().Run();
}

}  // namespace

int RunQuelm(const Options& options) {
  if (!options.capture.empty()) {
    platform::SteadyClock wall;
    const char* path = std::getenv("PATH");
    return RunCapture(options, wall, ::isatty(STDERR_FILENO) ? stderr : nullptr, path ? path : "");
  }
  if (options.headless) {
    // Virtual time: each flip moves the clock on by one tick period, so the
    // frame-rate line and everything else come out the same on every run.
    platform::VirtualClock clock;
    platform::HeadlessDisplay display(&clock, options.hz);
    display.KeepPresented(false);
    return RunOn(display, clock, options);
  }
  platform::SteadyClock clock;
  std::string error;
  auto display = platform::SdlDisplay::Open(clock, options.hz, error);
  if (!display) {
    std::fprintf(stderr, "quelm: %s\n", error.c_str());
    return 1;
  }
  return RunOn(*display, clock, options);
}

}  // namespace quelm

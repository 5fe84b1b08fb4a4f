#include "app/capture.h"

#include <memory>
#include <string>
#include <vector>

#include "app/capture_output.h"
#include "app/capture_progress.h"
#include "app/intro_loop.h"
#include "app/main_form.h"
#include "app/scripted_run.h"
#include "platform/display_headless.h"
#include "platform/y4m.h"

namespace quelm {
namespace {

// Takes every finished frame into the output.
class FrameCapture final : public TickObserver {
 public:
  FrameCapture(TMainForm& form, CaptureOutput& output, CaptureProgress& progress, int hz)
      : form_(form), output_(output), progress_(progress), hz_(hz) {}

  void BeforeDrawingTick(std::int64_t) override {}

  void FrameReady(std::int64_t tick, const platform::Surface& frame) override {
    if (failed_) return;
    platform::BgrxToY4mFrame(frame.Row(0), frame.Width(), frame.Height(), frame.Pitch(), bytes_);
    if (!output_.Video(bytes_)) return Fail();
    // Sound: the frames of this tick, silent while no player is plugged in.
    const auto frames = SoundFrameAtTickEnd(tick, hz_) - SoundFrameAtTickEnd(tick - 1, hz_);
    silence_.assign(static_cast<std::size_t>(frames) * 4, 0);
    if (!output_.Audio(silence_)) return Fail();
    ticks_ = tick;
    progress_.Update(tick);
  }

  bool Failed() const { return failed_; }
  std::int64_t Ticks() const { return ticks_; }

 private:
  void Fail() {
    failed_ = true;
    form_.Close(1);
  }

  TMainForm& form_;
  CaptureOutput& output_;
  CaptureProgress& progress_;
  int hz_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> silence_;
  std::int64_t ticks_ = 0;
  bool failed_ = false;
};

}  // namespace

int RunCapture(const Options& options, platform::Clock& wall, std::FILE* progress, std::string_view path_list) {
  std::string error;
  std::unique_ptr<CaptureOutput> output = OpenCaptureOutput(options.capture, path_list, error);
  if (!output) {
    std::fprintf(stderr, "quelm: %s\n", error.c_str());
    return 1;
  }
  return Capture(options, *output, wall, progress);
}

int Capture(const Options& options, CaptureOutput& output, platform::Clock& wall, std::FILE* progress_out) {
  const std::string header = platform::Y4mHeader(kFrameWidth, kFrameHeight, options.hz);
  if (!output.Video({reinterpret_cast<const std::uint8_t*>(header.data()), header.size()})) {
    std::fprintf(stderr, "quelm: %s\n", output.Error().c_str());
    return 1;
  }

  // The virtual clock moves one tick period per flip, as in a headless run,
  // so the frame-rate line reads the capture's own rate.
  platform::VirtualClock clock;
  platform::HeadlessDisplay display(&clock, options.hz);
  TMainForm form(display, clock);
  form.FormCreate();
  IntroLoop loop(form, display);
  ScriptedRun script(form, loop, options);
  form.AddTickObserver(&script);
  CaptureProgress progress(progress_out, wall, options.hz, options.ticks);
  FrameCapture frames(form, output, progress, options.hz);
  form.AddTickObserver(&frames);

  const int code = loop.Run();
  progress.Finish(frames.Ticks());
  const bool finished = output.Finish();
  if (frames.Failed() || !finished) {
    std::fprintf(stderr, "quelm: %s\n", output.Error().c_str());
    return 1;
  }
  return code;
}

}  // namespace quelm

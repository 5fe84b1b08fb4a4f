#include "app/capture.h"

#include <csignal>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "app/capture_output.h"
#include "app/capture_progress.h"
#include "app/capture_writer.h"
#include "app/intro_session.h"
#include "app/main_form.h"
#include "audio/audio_device.h"
#include "audio/pass_timer.h"
#include "platform/display_headless.h"
#include "platform/y4m.h"
#include "player/stream.h"

namespace quelm {
namespace {

// The player thread's pause between refill passes, and the same in sound frames.
constexpr auto kPassPeriod = kModRefillPeriod;
constexpr std::int64_t kPassFrames = kCaptureSampleRate * kPassPeriod.count() / 1000;
// Real time a refill pass may take before the capture gives up on the player.
constexpr auto kPassLimit = std::chrono::seconds(30);

// The player's device in a capture: the WAV-file device, which the capture
// owns and keeps playing (silence) after the player has closed its view of it.
class CaptureAudioDevice final : public audio::AudioDevice {
 public:
  explicit CaptureAudioDevice(audio::WavFileAudioDevice& device) : device_(device) {}
  bool IsOpen() const override { return open_ && device_.IsOpen(); }
  audio::AudioStatus Prepare(audio::AudioBuffer& b) override { return open_ ? device_.Prepare(b) : kFailed; }
  audio::AudioStatus Write(audio::AudioBuffer& b) override { return open_ ? device_.Write(b) : kFailed; }
  audio::AudioStatus Unprepare(audio::AudioBuffer& b) override { return open_ ? device_.Unprepare(b) : kFailed; }
  void Reset() override {
    if (open_) device_.Reset();
  }
  // The player is done with the device; the capture goes on consuming silence.
  void Close() override {
    Reset();
    open_ = false;
  }

 private:
  static constexpr audio::AudioStatus kFailed = audio::AudioStatus::kFailed;
  audio::WavFileAudioDevice& device_;
  bool open_ = true;
};

// The sound on the capture's clock. Tick n is heard from frame
// SoundFrameAtTickEnd(n - 1) to SoundFrameAtTickEnd(n); the device consumes
// exactly those frames after the tick has run, and the player's refill
// passes run whenever 50 ms of capture time have passed since the last one,
// in step with the consumption, so the sound is the same on every run.
// What is consumed goes to the writer with the tick's picture.
class CaptureSound {
 public:
  CaptureSound(std::unique_ptr<audio::WavFileAudioDevice> device, CaptureWriter& writer, int hz)
      : device_(std::move(device)), writer_(writer), hz_(hz) {}

  audio::PassTimer& Timer() { return timer_; }
  std::unique_ptr<audio::AudioDevice> OpenDevice() { return std::make_unique<CaptureAudioDevice>(*device_); }

  // Play has resumed the player thread, whose first pass runs at once:
  // wait until it is done. The song starts with the sound of this tick.
  bool Started() {
    playing_ = true;
    next_pass_ = frame_ + kPassFrames;
    return WaitForPass();
  }
  // The thread is parked (Stop) or gone (Destroy): no more passes.
  void Stopped() { playing_ = false; }

  // The sound of tick `tick`, into the device and on to the writer.
  bool PlayTick(std::int64_t tick) {
    const std::int64_t end = SoundFrameAtTickEnd(tick, hz_);
    while (playing_ && next_pass_ <= end) {
      if (!Consume(next_pass_ - frame_)) return false;
      timer_.Advance(kPassPeriod);
      if (!WaitForPass()) return false;
      next_pass_ += kPassFrames;
    }
    return Consume(end - frame_);
  }

  // Completes the WAV file, once the player is gone.
  void Close() { device_->Close(); }
  const std::string& Error() const { return error_; }

 private:
  bool WaitForPass() {
    // The thread starts a sleep on the timer after every pass.
    if (timer_.WaitForSleeps(++sleeps_, kPassLimit)) return true;
    error_ = "the player thread did not finish its refill pass";
    return false;
  }
  bool Consume(std::int64_t frames) {
    if (frames <= 0) return true;
    device_->Play(static_cast<std::size_t>(frames));
    frame_ += frames;
    writer_.Audio(device_->LastPlayed());
    return true;
  }

  std::unique_ptr<audio::WavFileAudioDevice> device_;
  CaptureWriter& writer_;
  int hz_;
  audio::ManualPassTimer timer_;
  std::uint64_t sleeps_ = 0;  // sleeps the thread has begun, as far as waited for
  std::int64_t frame_ = 0;    // frames consumed
  std::int64_t next_pass_ = 0;
  bool playing_ = false;
  std::string error_;
};

// The form's music as the scene calls it, keeping the capture's clock in step.
class CaptureMusic final : public Music {
 public:
  CaptureMusic(std::unique_ptr<Music> music, CaptureSound& sound, TMainForm& form)
      : music_(std::move(music)), sound_(sound), form_(form) {}

  bool Play() override {
    if (!music_->Play()) return false;
    if (!sound_.Started()) form_.Close(1);
    return true;
  }
  void Stop() override {
    music_->Stop();
    sound_.Stopped();
  }
  void Destroy() override {
    music_->Destroy();
    sound_.Stopped();
  }

 private:
  std::unique_ptr<Music> music_;
  CaptureSound& sound_;
  TMainForm& form_;
};

// Ctrl-C or SIGTERM during a capture: the number of the signal, else 0. The
// capture ends at the next tick boundary, so that what it wrote stays whole.
volatile std::sig_atomic_t interrupt_signal = 0;

extern "C" void OnInterrupt(int signal) { interrupt_signal = signal; }

// Catches SIGINT and SIGTERM for its lifetime. Each handler goes back to the
// default once it has run, so a second Ctrl-C ends a stuck capture at once.
class InterruptCatcher {
 public:
  InterruptCatcher() {
    interrupt_signal = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a signal must not turn a write into a failed capture.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
  }
  ~InterruptCatcher() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;
  static int Signal() { return interrupt_signal; }

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

// Takes every finished frame, and the sound of its tick, to the writer. A
// write that failed shows at the next frame, and ends the capture there.
class FrameCapture final : public TickObserver {
 public:
  FrameCapture(TMainForm& form, CaptureWriter& writer, CaptureSound& sound, CaptureProgress& progress)
      : form_(form), writer_(writer), sound_(sound), progress_(progress) {}

  void BeforeDrawingTick(std::int64_t) override {}

  void FrameReady(std::int64_t tick, const platform::Surface& frame) override {
    if (!error_.empty()) return;
    if (!writer_.BeginFrame(frame)) return Fail(writer_.Error());
    const bool played = sound_.PlayTick(tick);
    writer_.EndFrame();
    if (!played) return Fail(sound_.Error());
    ticks_ = tick;
    progress_.Update(tick);
    // The frame and its sound are handed over whole: a clean place to stop.
    if (InterruptCatcher::Signal() != 0 && !form_.Closed()) form_.Close(128 + InterruptCatcher::Signal());
  }

  const std::string& Error() const { return error_; }
  std::int64_t Ticks() const { return ticks_; }

 private:
  void Fail(const std::string& error) {
    error_ = error.empty() ? "capture failed" : error;
    form_.Close(1);
  }

  TMainForm& form_;
  CaptureWriter& writer_;
  CaptureSound& sound_;
  CaptureProgress& progress_;
  std::int64_t ticks_ = 0;
  std::string error_;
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
  auto fail = [](const std::string& error) {
    std::fprintf(stderr, "quelm: %s\n", error.c_str());
    return 1;
  };
  const std::string header = platform::Y4mHeader(kFrameWidth, kFrameHeight, options.hz);
  if (!output.Video({reinterpret_cast<const std::uint8_t*>(header.data()), header.size()})) return fail(output.Error());
  std::string error;
  auto device = audio::WavFileAudioDevice::Open(kIntroAudioFormat, output.WavPath(), error);
  if (!device) return fail(error);
  CaptureWriter writer(output, kFrameWidth, kFrameHeight);
  CaptureSound sound(std::move(device), writer, options.hz);

  int code = 0;
  std::string tick_error;
  std::int64_t ticks = 0;
  InterruptCatcher interrupts;
  {
    // The virtual clock moves one tick period per flip, as in a headless run,
    // so the frame-rate line reads the capture's own rate.
    platform::VirtualClock clock;
    platform::HeadlessDisplay display(&clock, options.hz);
    display.KeepPresented(false);
    FormOptions form_options;
    form_options.open_audio = [&sound] { return sound.OpenDevice(); };
    form_options.pass_timer = &sound.Timer();
    IntroSession session(display, clock, options, std::move(form_options));
    TMainForm& form = session.Form();
    form.SetMusic(std::make_unique<CaptureMusic>(form.TakeMusic(), sound, form));
    CaptureProgress progress(progress_out, wall, options.hz, options.ticks);
    FrameCapture frames(form, writer, sound, progress);
    form.AddTickObserver(&frames);

    code = session.Loop().Run();
    const bool written = writer.Finish();
    progress.Finish(frames.Ticks());
    ticks = frames.Ticks();
    // The first failure to show is the one reported.
    if (!frames.Error().empty())
      tick_error = frames.Error();
    else if (!sound.Error().empty())
      tick_error = sound.Error();
    else if (!written)
      tick_error = writer.Error();
  }  // the form, and with it the player and its thread, ends here
  sound.Close();
  const bool finished = output.Finish();
  if (!tick_error.empty()) return fail(tick_error);
  if (!finished) return fail(output.Error());
  if (const int signal = InterruptCatcher::Signal(); signal != 0) {
    std::fprintf(stderr, "quelm: capture interrupted (%s) after %lld ticks; what was captured is complete\n",
                 signal == SIGINT ? "SIGINT" : "SIGTERM", static_cast<long long>(ticks));
    return 128 + signal;
  }
  return code;
}

}  // namespace quelm

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/audio_device.h"

namespace quelm::platform {
namespace {

// The default output device. SDL's audio thread pulls from the queue in its
// callback, which takes no lock of ours and never waits: what is not queued
// in time is played as silence. Reset and Close hold SDL's device lock, so
// they never run while the callback is inside the queue.
class SdlAudioDevice final : public QueuedAudioDevice {
 public:
  ~SdlAudioDevice() override { Close(); }

  // Opens the device paused, so the callback cannot run before the object is whole.
  bool Open(const AudioFormat& format) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.sample_rate);
    want.format = format.bits_per_sample == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = 1024;  // about 23 ms per callback at 44,100 Hz
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    silence_ = format.SilenceByte();
    // No changes allowed: SDL converts to whatever the hardware wants.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    open_ = device_ != 0;
    if (open_) SDL_PauseAudioDevice(device_, 0);
    return open_;
  }

  void Reset() override {
    if (!open_) return;
    SDL_LockAudioDevice(device_);
    queue_.Clear();
    SDL_UnlockAudioDevice(device_);
  }

  void Close() override {
    if (!open_) return;
    SDL_CloseAudioDevice(device_);  // waits for a running callback to return
    queue_.Clear();
    open_ = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  static void SDLCALL Callback(void* self, Uint8* stream, int len) {
    auto& dev = *static_cast<SdlAudioDevice*>(self);
    const std::size_t got = dev.queue_.Pull({stream, static_cast<std::size_t>(len)});
    std::memset(stream + got, dev.silence_, static_cast<std::size_t>(len) - got);
  }

  SDL_AudioDeviceID device_ = 0;
  std::uint8_t silence_ = 0;
};

// Sound libraries under SDL (ALSA's above all) print lines of their own to
// stderr when a machine has no sound card; the caller's one line says it all.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

}  // namespace

std::unique_ptr<AudioDevice> TryOpenSdlAudioDevice(const AudioFormat& format, std::string& error) {
  const QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  auto device = std::make_unique<SdlAudioDevice>();
  if (!device->Open(format)) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return device;
}

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(const AudioFormat& format, const char* who) {
  std::string error;
  if (auto device = TryOpenSdlAudioDevice(format, error)) return device;
  std::fprintf(stderr, "%s: no audio output (%s), running silently\n", who, error.c_str());
  return MakeNullAudioDevice();
}

}  // namespace quelm::platform

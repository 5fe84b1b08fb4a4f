#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "audio/audio_device.h"

namespace quelm::audio {
namespace {

// The few SDL calls the device makes, resolved from the shared library at
// run time: a program that never opens a device (minimod info, render) never
// loads SDL. In a program linked with SDL, dlopen finds the copy already loaded.
struct SdlAudioApi {
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_GetError) GetError = nullptr;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
  decltype(&SDL_LockAudioDevice) LockAudioDevice = nullptr;
  decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice = nullptr;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
};

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

template <typename F>
bool Resolve(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

// Loaded once and kept for the process's life (SDL cannot be unloaded safely).
// Null, with the reason in `error`, when the library or a call is missing.
const SdlAudioApi* LoadSdl(std::string& error) {
  static std::once_flag once;
  static SdlAudioApi api;
  static std::string failure;
  std::call_once(once, [] {
    void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      failure = why ? why : std::string("cannot load ") + kSdlLibrary;
      return;
    }
    const bool all = Resolve(library, "SDL_InitSubSystem", api.InitSubSystem) &&
                     Resolve(library, "SDL_QuitSubSystem", api.QuitSubSystem) &&
                     Resolve(library, "SDL_GetError", api.GetError) &&
                     Resolve(library, "SDL_OpenAudioDevice", api.OpenAudioDevice) &&
                     Resolve(library, "SDL_PauseAudioDevice", api.PauseAudioDevice) &&
                     Resolve(library, "SDL_LockAudioDevice", api.LockAudioDevice) &&
                     Resolve(library, "SDL_UnlockAudioDevice", api.UnlockAudioDevice) &&
                     Resolve(library, "SDL_CloseAudioDevice", api.CloseAudioDevice);
    if (!all) failure = std::string(kSdlLibrary) + " lacks the audio calls";
  });
  if (!failure.empty()) {
    error = failure;
    return nullptr;
  }
  return &api;
}

// The default output device. SDL's audio thread pulls from the queue in its
// callback, which takes no lock of ours and never waits: what is not queued
// in time is played as silence. Reset and Close hold SDL's device lock, so
// they never run while the callback is inside the queue.
class SdlAudioDevice final : public QueuedAudioDevice {
 public:
  explicit SdlAudioDevice(const SdlAudioApi& sdl) : sdl_(sdl) {}
  ~SdlAudioDevice() override { Close(); }

  // Opens the device paused, so the callback cannot run before the object is whole.
  bool Open(AudioFormat format) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.sample_rate);
    want.format = format.bits_per_sample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = 1024;  // about 23 ms per callback at 44,100 Hz
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    silence_ = format.SilenceByte();
    // No changes allowed: SDL converts to whatever the hardware wants.
    device_ = sdl_.OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    open_ = device_ != 0;
    if (open_) sdl_.PauseAudioDevice(device_, 0);
    return open_;
  }

  void Reset() override {
    if (!open_) return;
    sdl_.LockAudioDevice(device_);
    queue_.Clear();
    sdl_.UnlockAudioDevice(device_);
  }

  void Close() override {
    if (!open_) return;
    sdl_.CloseAudioDevice(device_);  // waits for a running callback to return
    queue_.Clear();
    open_ = false;
    sdl_.QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  static void SDLCALL Callback(void* self, Uint8* stream, int len) {
    auto& dev = *static_cast<SdlAudioDevice*>(self);
    const std::size_t got = dev.queue_.Pull({stream, static_cast<std::size_t>(len)});
    std::memset(stream + got, dev.silence_, static_cast<std::size_t>(len) - got);
  }

  const SdlAudioApi& sdl_;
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

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(AudioFormat format, std::string& error) {
  const SdlAudioApi* sdl = LoadSdl(error);
  if (!sdl) return nullptr;
  const QuietStderr quiet;
  if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = sdl->GetError();
    return nullptr;
  }
  auto device = std::make_unique<SdlAudioDevice>(*sdl);
  if (!device->Open(format)) {
    error = sdl->GetError();
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return device;
}

}  // namespace quelm::audio

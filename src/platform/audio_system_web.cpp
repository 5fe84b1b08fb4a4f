// WebAssembly builds have no system sound device to open: the page plays
// through its own output (audio_web.h), and minimod under Node.js has none.
#include <cstdio>

#include "platform/audio_device.h"

namespace quelm::platform {

std::unique_ptr<AudioDevice> TryOpenSdlAudioDevice(const AudioFormat&, std::string& error) {
  error = "this build has no system audio output";
  return nullptr;
}

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(const AudioFormat& format, const char* who) {
  std::string error;
  if (auto device = TryOpenSdlAudioDevice(format, error)) return device;
  std::fprintf(stderr, "%s: no audio output (%s), running silently\n", who, error.c_str());
  return MakeNullAudioDevice();
}

}  // namespace quelm::platform

// WebAssembly builds have no system sound device to open: the page plays
// through its own output (audio_web.h), and minimod under Node.js has none.
#include "audio/audio_device.h"

namespace quelm::audio {

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(AudioFormat, std::string& error) {
  error = "this build has no system audio output";
  return nullptr;
}

}  // namespace quelm::audio

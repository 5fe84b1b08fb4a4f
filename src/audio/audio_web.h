// Sound in a web page. The page's sink (an AudioWorklet, or a script
// processor where there is none) plays what it is sent and reports how many
// frames it has played: that count is the audio clock. On each report the
// page's main loop runs the refill passes that are due on that clock and
// sends the sink what the device's queue holds, a little ahead of the clock.
// Built only for WebAssembly.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/audio_device.h"

namespace quelm::audio {

class WebAudioDevice;

// The page's sound output, which lives as long as the page's audio context;
// the players made one after another (play again) each get a device on it.
class WebAudioOutput {
 public:
  static constexpr std::uint32_t kSampleRate = 44100;
  static constexpr std::uint32_t kChunkFrames = 1024;  // frames per message to the sink
  static constexpr std::uint32_t kLeadFrames = 6144;   // how far ahead of the clock the sink is fed

  WebAudioOutput() = default;
  ~WebAudioOutput();
  WebAudioOutput(const WebAudioOutput&) = delete;
  WebAudioOutput& operator=(const WebAudioOutput&) = delete;

  // A device for a player, 44,100 Hz 16-bit stereo; it replaces the previous one.
  std::unique_ptr<AudioDevice> OpenDevice();
  // The sink has played `played` frames: sends it what it needs next.
  void Feed(std::int64_t played);

 private:
  friend class WebAudioDevice;
  WebAudioDevice* device_ = nullptr;
  std::int64_t sent_ = 0;  // frames sent to the sink so far
};

}  // namespace quelm::audio

#include "audio/audio_web.h"

#include <emscripten/emscripten.h>

#include <array>
#include <cstring>

namespace quelm::audio {

// The queue the player writes its buffers to; the output takes from it. A
// buffer counts as done once the sink has been sent its last byte.
class WebAudioDevice final : public QueuedAudioDevice {
 public:
  explicit WebAudioDevice(WebAudioOutput& output) : output_(&output) {}
  ~WebAudioDevice() override {
    if (output_ != nullptr && output_->device_ == this) output_->device_ = nullptr;
  }
  std::size_t Pull(std::span<std::uint8_t> out) { return open_ ? queue_.Pull(out) : 0; }
  void Detach() { output_ = nullptr; }

 private:
  WebAudioOutput* output_;
};

namespace {

// Interleaved signed 16-bit frames to the sink (the page's quelmSound.push).
EM_JS(void, WebSendSound, (const std::int16_t* frames, int count), {
  const left = new Float32Array(count);
  const right = new Float32Array(count);
  const samples = HEAP16.subarray(frames >> 1, (frames >> 1) + count * 2);
  for (let i = 0; i < count; i++) {
    left[i] = samples[2 * i] / 32768;
    right[i] = samples[2 * i + 1] / 32768;
  }
  if (Module.quelmSound) Module.quelmSound.push(left, right);
});

}  // namespace

WebAudioOutput::~WebAudioOutput() {
  if (device_ != nullptr) device_->Detach();
}

std::unique_ptr<AudioDevice> WebAudioOutput::OpenDevice() {
  if (device_ != nullptr) device_->Detach();
  auto device = std::make_unique<WebAudioDevice>(*this);
  device_ = device.get();
  return device;
}

void WebAudioOutput::Feed(std::int64_t played) {
  // After a stall (a suspended context, a debugger) the sink has run dry:
  // what was due meanwhile is gone, as on a device that kept playing.
  if (sent_ < played) sent_ = played;
  std::array<std::int16_t, kChunkFrames * 2> chunk{};
  while (sent_ < played + kLeadFrames) {
    const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(chunk.data()), sizeof chunk);
    const std::size_t got = device_ != nullptr ? device_->Pull(bytes) : 0;
    std::memset(bytes.data() + got, 0, bytes.size() - got);
    WebSendSound(chunk.data(), kChunkFrames);
    sent_ += kChunkFrames;
  }
}

}  // namespace quelm::audio

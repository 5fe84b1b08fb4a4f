#include "audio/audio_device.h"

namespace quelm::audio {
namespace {

// Nobody consumes the queue: written buffers stay queued until Reset.
class NullAudioDevice final : public QueuedAudioDevice {
 public:
  explicit NullAudioDevice(bool open) { open_ = open; }
};

}  // namespace

std::unique_ptr<AudioDevice> MakeNullAudioDevice(bool open) { return std::make_unique<NullAudioDevice>(open); }

}  // namespace quelm::audio

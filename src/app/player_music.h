// The form's music: the module player with the embedded module, playing on
// the audio device it is given.
#pragma once

#include <memory>

#include "app/music.h"
#include "audio/audio_device.h"
#include "player/stream.h"

namespace quelm {

class PlayerMusic final : public Music {
 public:
  // Create in the intro's format (44,100 Hz, stereo, 16 bit), then LoadModule with the embedded
  // module; the load's result is not examined.
  explicit PlayerMusic(std::unique_ptr<audio::AudioDevice> device, audio::PassTimer* timer = nullptr);

  bool Play() override { return player_->Play(); }
  void Stop() override { player_->Stop(); }
  void Destroy() override { player_->Destroy(); }

 private:
  std::unique_ptr<TMiniMODStream> player_ = std::make_unique<TMiniMODStream>();
};

}  // namespace quelm

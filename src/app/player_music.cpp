/*
 * Sets up the music entirely in the constructor: the player takes over the device, then loads the
 * embedded module.
 */
#include "app/player_music.h"

#include "assets/trackfile_mod.h"

namespace quelm {

PlayerMusic::PlayerMusic(std::unique_ptr<audio::AudioDevice> device, audio::PassTimer* timer) {
  player_->Create(kIntroAudioFormat.sample_rate, kIntroAudioFormat.Stereo(), kIntroAudioFormat.Bits16(),
                  {std::move(device), timer});
  player_->LoadModule(assets::trackfile_mod());
}

}  // namespace quelm

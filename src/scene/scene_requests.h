// What a scene tick asks of the world outside the scene, in the order the
// form acts on it: start the music, stop it, destroy the player, close.
#pragma once

namespace quelm {

struct SceneRequests {
  bool play_music = false;     // the curtain's last tick
  bool stop_music = false;     // the closing sequence's last tick, then
  bool destroy_music = false;  //   the player goes
  bool close_form = false;     //   and the program ends after this tick

  SceneRequests& operator|=(const SceneRequests& other) {
    play_music |= other.play_music;
    stop_music |= other.stop_music;
    destroy_music |= other.destroy_music;
    close_form |= other.close_form;
    return *this;
  }
  bool operator==(const SceneRequests&) const = default;
};

}  // namespace quelm

// What a scene tick asks of the world outside the scene, in the order the
// form acts on it: start the music, stop it, destroy the player, close.
#pragma once

namespace quelm {

struct SceneRequests {
  bool PlayMusic = false;     // the curtain's last tick
  bool StopMusic = false;     // the closing sequence's last tick, then
  bool DestroyMusic = false;  //   the player goes
  bool CloseForm = false;     //   and the program ends after this tick

  SceneRequests& operator|=(const SceneRequests& other) {
    PlayMusic |= other.PlayMusic;
    StopMusic |= other.StopMusic;
    DestroyMusic |= other.DestroyMusic;
    CloseForm |= other.CloseForm;
    return *this;
  }
  bool operator==(const SceneRequests&) const = default;
};

}  // namespace quelm

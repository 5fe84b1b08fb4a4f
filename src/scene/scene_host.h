// What the scene may cause outside itself. The app hands in the real player
// and form; tests hand in a recorder.
#pragma once

namespace quelm {

class SceneHost {
 public:
  virtual ~SceneHost() = default;
  virtual bool PlayMusic() = 0;     // the player's Play; result ignored by the scene
  virtual void StopMusic() = 0;     // the player's Stop
  virtual void DestroyMusic() = 0;  // the player's Destroy
  virtual void CloseForm() = 0;     // ends the program after this tick
};

// Does nothing: for tests and tools that run the scene without a player or form.
class NullSceneHost final : public SceneHost {
 public:
  bool PlayMusic() override { return false; }
  void StopMusic() override {}
  void DestroyMusic() override {}
  void CloseForm() override {}
};

}  // namespace quelm

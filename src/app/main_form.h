// TMainForm: the intro's one window. It prepares the scene, sets up the
// display modes, reacts to the keys and runs the frame tick, and acts on what
// the scene tick asks for: start and stop the music, close the form.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/music.h"
#include "app/tick_observer.h"
#include "audio/audio_device.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/frame_timer.h"
#include "platform/keys.h"
#include "audio/pass_timer.h"
#include "platform/surface.h"
#include "scene/scene_requests.h"
#include "scene/scene_stages.h"
#include "scene/scene_state.h"

namespace quelm {

inline constexpr const char* kCaption = ".oO Quelm Oo.";

struct FormOptions {
  // How full screen is shown: the 1024 x 768 display mode, or scaled over the desktop.
  platform::FullScreenKind full_screen_kind = platform::FullScreenKind::kExclusive;
  // Opens the device the music plays on; left empty, the music is silent.
  std::function<std::unique_ptr<audio::AudioDevice>()> open_audio;
  // Paces the player thread's refill passes; null: the system clock. Must outlive the form.
  audio::PassTimer* pass_timer = nullptr;
  // What the middle of the frame tick draws and asks for: the intro's scene.
  SceneRequests (*scene_stages)(SceneState&) = &RunSceneStages;
};

class TMainForm final {
 public:
  TMainForm(platform::Display& display, platform::Clock& clock, FormOptions options = {});
  ~TMainForm();
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // Start-up: the scene, the caption, the full-screen settings, the music.
  void FormCreate();
  // The window is shown for the first time: the display initialises.
  void Show();
  // The form is gone: the display finalises. Also done on destruction.
  void Hide();

  // Display component events.
  void DXDrawInitialize();
  void DXDrawFinalize();
  // Display mode settings and the switch between them.
  void DXInitFullScreen();
  void DXInitWindow();
  void DXSwitchVideoMode();
  void FormKeyDown(std::uint16_t key, platform::ShiftState shift);

  // One idle pass of the frame timer: when it runs, it counts the tick and
  // runs DXTimerTimer. True when the tick drew.
  bool TimerPass();
  // The frame tick. lag_count is ignored: every tick is one animation step.
  bool DXTimerTimer(int lag_count = 0);

  // Closes the form: the run ends after the current tick with this exit code.
  void Close(int exit_code = 0);
  bool Closed() const { return closed_; }
  int ExitCode() const { return exit_code_; }

  void SetMusic(std::unique_ptr<Music> music) { music_ = std::move(music); }
  // Hands the music over (to be wrapped and set again, for instance).
  std::unique_ptr<Music> TakeMusic() { return std::move(music_); }
  // Observers see every drawing tick in the order they were added.
  void AddTickObserver(TickObserver* observer) { observers_.push_back(observer); }

  SceneState& Scene() { return *scene_; }
  const platform::DisplaySettings& Settings() const { return settings_; }
  const platform::FrameTimer& Timer() const { return DXTimer; }
  const platform::Surface* Offscreen() const { return OffscreenSurface.get(); }
  std::int64_t DrawingTicks() const { return drawing_ticks_; }

 private:
  void SetFrameMode();
  // The scene's requests, in their order: play, stop, destroy, close.
  void ActOn(const SceneRequests& requests);
  // The display component's own initialise and finalise, which fire the events above.
  void InitializeDisplay();
  void FinalizeDisplay();

  platform::Display& DXDraw;
  platform::FrameTimer DXTimer;
  std::unique_ptr<platform::Surface> OffscreenSurface;

  FormOptions options_;
  platform::DisplaySettings settings_{};
  std::optional<platform::WindowPlacement> saved_placement_;
  std::unique_ptr<SceneState> scene_;
  std::unique_ptr<Music> music_;
  std::vector<TickObserver*> observers_;
  std::int64_t drawing_ticks_ = 0;
  bool closed_ = false;
  int exit_code_ = 0;
};

}  // namespace quelm

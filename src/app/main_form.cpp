/*
 * Holds the display, the frame timer and the scene state together from creation to closing.
 * FormCreate prepares the scene, the display settings and the music; Show then opens the display,
 * starts the timer and makes the offscreen surface, and Hide undoes that. Keys change the display
 * mode or flags in the scene, and ActOn carries out what the scene's stages ask for.
 */
#include "app/main_form.h"

#include <cstdio>

#include "app/player_music.h"
#include "platform/display_modes.h"
#include "scene/scene_stages.h"

namespace quelm {
namespace {

void Toggle(bool& flag) { flag = !flag; }

}  // namespace

TMainForm::TMainForm(platform::Display& display, platform::Clock& clock, FormOptions options)
    : DXDraw(display), DXTimer(clock), options_(options), scene_(MakeSceneState()) {}

TMainForm::~TMainForm() { Hide(); }

void TMainForm::FormCreate() {
  PrepareScene(*scene_);
  DXDraw.SetCaption(kCaption);
  DXInitFullScreen();
  // The player with the embedded module; the music starts with the curtain's last tick.
  SetMusic(std::make_unique<PlayerMusic>(options_.open_audio ? options_.open_audio() : audio::MakeNullAudioDevice(),
                                         options_.pass_timer));
}

void TMainForm::Show() { InitializeDisplay(); }

void TMainForm::Hide() { FinalizeDisplay(); }

// When the display cannot be initialized the timer is not enabled here, and a disabled timer makes
// TimerPass return without a tick.
void TMainForm::InitializeDisplay() {
  const bool initialized = DXDraw.Initialize(settings_);
  for (const std::string& report : DXDraw.TakeReports()) std::fprintf(stderr, "quelm: %s\n", report.c_str());
  if (initialized) DXDrawInitialize();
}

// The check makes a repeated call harmless: the destructor calls Hide again after the loop has
// already done so.
void TMainForm::FinalizeDisplay() {
  if (!DXDraw.Initialized()) return;
  DXDrawFinalize();
  DXDraw.Finalize();
}

void TMainForm::DXDrawInitialize() {
  DXTimer.Enable();
  OffscreenSurface = DXDraw.CreateSurface(kFrameWidth, kFrameHeight);
  if (!OffscreenSurface) {
    std::fprintf(stderr, "quelm: Surface cannot be made\n");
    Close(1);
  }
}

void TMainForm::DXDrawFinalize() {
  DXTimer.Disable();
  OffscreenSurface.reset();
}

// Both modes ask for the same display mode and surface size; only the window applies no mode.
void TMainForm::SetFrameMode() {
  settings_.width = kFrameWidth;
  settings_.height = kFrameHeight;
  settings_.bit_count = 32;
  settings_.surface_width = kFrameWidth;
  settings_.surface_height = kFrameHeight;
}

void TMainForm::DXInitFullScreen() {
  settings_.full_screen = true;
  settings_.full_screen_kind = options_.full_screen_kind;
  SetFrameMode();
  settings_.cursor_visible = false;
}

void TMainForm::DXInitWindow() {
  settings_.full_screen = false;
  SetFrameMode();
  settings_.cursor_visible = true;
  settings_.client_width = kFrameWidth;
  settings_.client_height = kFrameHeight;
  int screen_width = 0, screen_height = 0;
  DXDraw.DesktopSize(screen_width, screen_height);
  const platform::Point at = platform::CentredWindowPosition(screen_width, screen_height, kFrameWidth, kFrameHeight);
  settings_.left = at.x;
  settings_.top = at.y;
}

// settings_ changes only while the display is down. The window's placement is saved on leaving it
// and put back on return; there is none yet if the intro began full screen.
void TMainForm::DXSwitchVideoMode() {
  FinalizeDisplay();
  if (settings_.full_screen) {
    if (saved_placement_) DXDraw.SetPlacement(*saved_placement_);
    DXInitWindow();
  } else {
    saved_placement_ = DXDraw.GetPlacement();
    DXInitFullScreen();
  }
  InitializeDisplay();
}

void TMainForm::FormKeyDown(std::uint16_t key, platform::ShiftState shift) {
  SceneState& s = *scene_;
  if (key == platform::kVkReturn && (shift & platform::kAlt) != 0) DXSwitchVideoMode();
  if (key == platform::kVkSpace) DXSwitchVideoMode();
  // Only a flag for the scene, whereas the window's close command calls Close at once.
  if (key == platform::kVkEscape) s.QuitRequested = true;
  if (key == platform::kVkF1) Toggle(s.ShowFps);
  if (key == platform::kVkF2) Toggle(s.ShadowWriter);
  if (key == platform::kVkF3) Toggle(s.LogoShader);
  if (key == platform::kVkF4) Toggle(s.MirrorEffect);
}

// The first exit code stays: Close(0) after Close(1) still leaves 1.
void TMainForm::Close(int exit_code) {
  if (!closed_) exit_code_ = exit_code;
  closed_ = true;
}

void TMainForm::ActOn(const SceneRequests& requests) {
  // Play's result is not examined: without sound the intro runs on silently.
  if (requests.play_music && music_) music_->Play();
  // Stop comes after Play, so a tick that asks for both ends with the music stopped.
  if (requests.stop_music && music_) music_->Stop();
  if (requests.destroy_music && music_) music_->Destroy();
  if (requests.close_form) Close(0);
}

}  // namespace quelm

// The real window, through SDL2. The back surface lives in memory. Where the
// window shows the frame pixel for pixel in a 32-bit format, a flip copies it
// into the window's own surface and updates the window: one copy, no
// renderer. Otherwise (a scaled full screen, another pixel format) it uploads
// the back surface into a streaming texture that a renderer scales. Flips are
// paced to the tick rate either way.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/frame_pacer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;
struct SDL_Surface;

namespace quelm::platform {

class SdlDisplay final : public Display {
 public:
  // Starts SDL's video and makes the (still hidden) window. Null with a
  // message in `error` when there is no display to open.
  static std::unique_ptr<SdlDisplay> Open(Clock& clock, int hz, std::string& error);
  ~SdlDisplay() override;
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  void SetCaption(const std::string& caption) override;
  void DesktopSize(int& width, int& height) override;
  WindowPlacement GetPlacement() override;
  void SetPlacement(const WindowPlacement& placement) override;

  bool Initialize(const DisplaySettings& settings) override;
  void Finalize() override;
  bool Initialized() const override { return ready_; }
  bool CanDraw() override;
  Surface& BackSurface() override { return *back_; }
  std::unique_ptr<Surface> CreateSurface(int width, int height) override;
  void Flip() override;
  void PollEvents(std::vector<DisplayEvent>& out, int wait_ms) override;
  std::vector<std::string> TakeReports() override { return std::exchange(reports_, {}); }

 private:
  SdlDisplay(Clock& clock, int hz, SDL_Window* window);
  // Switches the window to full screen; false when no suitable mode exists.
  bool EnterExclusiveFullScreen(const DisplaySettings& settings);
  // Puts the window over display `index` at width x height before full screen.
  void CoverDisplay(int index, int width, int height);
  void ReportError(const std::string& message);
  bool MakeRenderer(const DisplaySettings& settings);
  // The window's surface when it takes the frame as it is; null otherwise.
  SDL_Surface* DirectWindowSurface(const DisplaySettings& settings);
  // False when the window's surface no longer has the frame's size.
  bool FlipToWindowSurface();

  Clock& clock_;
  int hz_;
  SDL_Window* window_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool ready_ = false;
  bool window_surface_ = false;  // flips go to the window's own surface
  SDL_Cursor* arrow_ = nullptr;
  std::unique_ptr<Surface> back_;
  std::optional<FramePacer> pacer_;
  std::string caption_;
  DisplaySettings settings_{};
  std::vector<std::string> reports_;
};

}  // namespace quelm::platform

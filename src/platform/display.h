// The display: the window (or screen) the intro appears in, its back surface,
// the work surfaces it makes, the flip, and the keyboard and close events of
// its window. Backends: SDL2 (a real window), headless (memory only) and the
// web page's canvas (display_web, built for WebAssembly).
//
// Like a display component, it is configured first and then initialised; it
// can be finalised and initialised again with other settings (a mode switch)
// while the window itself lives on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/surface.h"

namespace quelm::platform {

enum class FullScreenKind {
  kExclusive,  // switch the display to the wanted mode
  kDesktop,    // borderless over the desktop as it is, frame scaled with its aspect kept
};

// Everything the form sets before initialising the display.
struct DisplaySettings {
  bool full_screen = true;  // else a window
  FullScreenKind full_screen_kind = FullScreenKind::kExclusive;
  int width = 1024, height = 768, bit_count = 32;  // the full-screen mode
  int surface_width = 1024, surface_height = 768;  // back surface
  bool cursor_visible = false;
  // Window mode: client area size and the position of its top-left corner.
  int client_width = 1024, client_height = 768;
  int left = 0, top = 0;
};

// Position, size and show state of the window, saved around full screen.
struct WindowPlacement {
  int left = 0, top = 0, width = 0, height = 0;
  bool maximized = false;
};

struct DisplayEvent {
  enum class Kind { kKeyDown, kClose } kind = Kind::kKeyDown;
  KeyEvent key{};
};

class Display {
 public:
  virtual ~Display() = default;

  // The window around the display.
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void DesktopSize(int& width, int& height) = 0;
  virtual WindowPlacement GetPlacement() = 0;
  virtual void SetPlacement(const WindowPlacement& placement) = 0;

  // Enters the mode the settings describe and makes the back surface. False
  // when that is impossible (the error has been reported).
  virtual bool Initialize(const DisplaySettings& settings) = 0;
  // Drops the back surface and gives the screen back to the desktop.
  virtual void Finalize() = 0;
  virtual bool Initialized() const = 0;

  // True when drawing and flipping are possible now.
  virtual bool CanDraw() = 0;
  virtual Surface& BackSurface() = 0;
  // A plain work surface; null when it cannot be made.
  virtual std::unique_ptr<Surface> CreateSurface(int width, int height) = 0;
  // Presents the back surface, paced to the tick rate.
  virtual void Flip() = 0;

  // Takes what the display has to tell the user since the last call (a mode it
  // could not enter, a failed initialisation): the program prints them.
  virtual std::vector<std::string> TakeReports() { return {}; }

  // Takes the window's pending events. When wait_ms > 0 and none is pending,
  // waits that long for one (used while nothing ticks).
  virtual void PollEvents(std::vector<DisplayEvent>& out, int wait_ms) = 0;
};

}  // namespace quelm::platform

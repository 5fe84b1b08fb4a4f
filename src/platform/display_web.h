// The display in a web page: the frame goes to a 1024 x 768 canvas, the
// window's keys come from the browser, full screen is the browser's
// Fullscreen API, and a hidden tab cannot draw. Built only for WebAssembly.
//
// Presenting is split in two: Flip marks the back surface as the frame to
// show (and, on a virtual clock, moves the clock on by one tick as the
// headless display does), and Present, called once per animation frame after
// the ticks of that frame, puts it on the canvas.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"

namespace quelm::platform {

// The browser's high-resolution clock (performance.now()).
class WebClock final : public Clock {
 public:
  std::int64_t NowMicros() override;
  // The page never blocks: its animation frames pace it.
  void SleepUntilMicros(std::int64_t) override {}
};

struct WebDisplayOptions {
  VirtualClock* clock = nullptr;  // moved on one tick period per flip (test mode)
  int hz = kDefaultTickRate;
  bool full_screen_api = true;   // false: full screen is a setting only, as headless
  bool watch_visibility = true;  // false: a hidden tab draws on
};

class WebDisplay final : public Display {
 public:
  explicit WebDisplay(WebDisplayOptions options = {});
  ~WebDisplay() override;
  WebDisplay(const WebDisplay&) = delete;
  WebDisplay& operator=(const WebDisplay&) = delete;

  void SetCaption(const std::string& caption) override;
  void DesktopSize(int& width, int& height) override;
  WindowPlacement GetPlacement() override { return placement_; }
  void SetPlacement(const WindowPlacement& placement) override { placement_ = placement; }

  bool Initialize(const DisplaySettings& settings) override;
  void Finalize() override;
  bool Initialized() const override { return initialized_; }
  bool CanDraw() override;
  Surface& BackSurface() override { return *back_; }
  std::unique_ptr<Surface> CreateSurface(int width, int height) override;
  void Flip() override;
  void PollEvents(std::vector<DisplayEvent>& out, int wait_ms) override;

  // Puts the last flipped frame on the canvas, if one came since the last call.
  void Present();
  // Puts the back surface on the canvas whether flipped or not: what changed
  // since the last frame put there, or with `whole` every pixel.
  void Repaint(bool whole = false);
  // True while the settings ask for full screen but the browser has left it
  // (Esc) or refused it: the form should switch to its window.
  bool TakeFullScreenLost();
  // The browser's key event, turned into the form's terms. True when the key
  // is one of the intro's, so that the browser does not act on it as well.
  bool KeyDown(const char* key, bool alt, bool shift, bool ctrl, bool repeat);

 private:
  WebDisplayOptions options_;
  DisplaySettings settings_{};
  WindowPlacement placement_{};
  bool initialized_ = false;
  bool flipped_ = false;
  std::unique_ptr<Surface> back_;
  std::vector<std::uint8_t> rgba_;  // the frame last put on the canvas, as RGBA rows
  std::deque<DisplayEvent> events_;
};

}  // namespace quelm::platform

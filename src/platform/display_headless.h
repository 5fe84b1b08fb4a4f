// A display that lives in memory only: no window, no SDL, always able to draw.
// Tests, headless runs and offline capture use it; tests derive fault-making
// doubles from it.
// Each flip copies the back surface into the presented frame (unless no one
// is to read it back) and, when given a virtual clock, moves that clock on by
// one tick period, so that a headless run sees the same time per tick as a
// paced real one.
#pragma once

#include <deque>

#include "platform/clock.h"
#include "platform/display.h"

namespace quelm::platform {

class HeadlessDisplay : public Display {
 public:
  explicit HeadlessDisplay(VirtualClock* clock = nullptr, int hz = kDefaultTickRate);

  void SetCaption(const std::string& caption) override { caption_ = caption; }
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

  void SetDesktopSize(int width, int height) { desktop_width_ = width, desktop_height_ = height; }
  void PushEvent(const DisplayEvent& event) { events_.push_back(event); }
  // Off: flips leave the presented frame alone, saving a 3 MB copy per tick
  // where nothing reads it (headless runs and captures take their frames
  // from the tick itself).
  void KeepPresented(bool keep) { keep_presented_ = keep; }

  // What tests read back.
  const Surface& Presented() const { return presented_; }
  int FlipCount() const { return flips_; }
  int InitializeCount() const { return initializations_; }
  int FinalizeCount() const { return finalizations_; }
  const DisplaySettings& Settings() const { return settings_; }
  const std::string& Caption() const { return caption_; }

 private:
  VirtualClock* clock_;
  std::int64_t period_micros_;
  DisplaySettings settings_{};
  std::string caption_;
  WindowPlacement placement_{};
  int desktop_width_ = 1920, desktop_height_ = 1080;
  bool initialized_ = false;
  bool keep_presented_ = true;
  int flips_ = 0;
  int initializations_ = 0;
  int finalizations_ = 0;
  std::unique_ptr<Surface> back_;
  Surface presented_;
  std::deque<DisplayEvent> events_;
};

}  // namespace quelm::platform

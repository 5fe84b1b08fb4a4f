/*
 * Stands in for a window by keeping two surfaces in memory: callers draw on the back one, and a
 * flip hands the finished frame to the presented one. Initialize must come before flips count for
 * anything; until then, and after Finalize, a flip neither copies nor moves the clock.
 */
#include "platform/display_headless.h"

#include <cstring>

namespace quelm::platform {

// The initialisers read the default settings_, which works because it is declared before
// presented_.
HeadlessDisplay::HeadlessDisplay(VirtualClock* clock, int hz)
    : clock_(clock),
      period_micros_(TickPeriodMicros(hz)),
      presented_(settings_.surface_width, settings_.surface_height) {
  back_ = std::make_unique<Surface>(settings_.surface_width, settings_.surface_height);
}

void HeadlessDisplay::DesktopSize(int& width, int& height) {
  width = desktop_width_;
  height = desktop_height_;
}

bool HeadlessDisplay::Initialize(const DisplaySettings& settings) {
  settings_ = settings;
  // Made anew even at an unchanged size, so a reference taken earlier from BackSurface() dangles
  // after this.
  back_ = std::make_unique<Surface>(settings.surface_width, settings.surface_height);
  if (presented_.Width() != settings.surface_width || presented_.Height() != settings.surface_height)
    presented_ = Surface(settings.surface_width, settings.surface_height);
  if (!settings.full_screen) {
    placement_ = {settings.left, settings.top, settings.client_width, settings.client_height, false};
  }
  initialized_ = true;
  ++initializations_;
  return true;
}

void HeadlessDisplay::Finalize() {
  // A repeated call is not counted twice.
  if (initialized_) ++finalizations_;
  initialized_ = false;
}

bool HeadlessDisplay::CanDraw() { return initialized_; }

std::unique_ptr<Surface> HeadlessDisplay::CreateSurface(int width, int height) {
  return std::make_unique<Surface>(width, height);
}

void HeadlessDisplay::Flip() {
  if (!initialized_) return;
  // Copying whole rows needs both surfaces to be equal in size, which Initialize ensures.
  for (int y = 0; keep_presented_ && y < back_->Height(); ++y)
    std::memcpy(presented_.Row(y), back_->Row(y), static_cast<std::size_t>(back_->Width()) * 4);
  ++flips_;
  if (clock_ != nullptr) clock_->AdvanceMicros(period_micros_);
}

// Appends to out without clearing it, and ignores the wait.
void HeadlessDisplay::PollEvents(std::vector<DisplayEvent>& out, int) {
  while (!events_.empty()) {
    out.push_back(events_.front());
    events_.pop_front();
  }
}

}  // namespace quelm::platform

// A headless display that fails the way a real one can: ticks in which it
// cannot draw, work surfaces whose memory is lost, refused locks, and work
// surfaces with rows wider than their pixels.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/display_headless.h"

namespace quelm::testing {

class FaultySurface;

// What the display shares with the surfaces it made.
struct SurfaceFaults {
  int refuse_locks = 0;  // the next this many locks fail
  std::vector<FaultySurface*> live;
};

class FaultySurface final : public platform::Surface {
 public:
  FaultySurface(int width, int height, int pitch, std::shared_ptr<SurfaceFaults> faults)
      : Surface(width, height, pitch), faults_(std::move(faults)) {
    faults_->live.push_back(this);
  }
  ~FaultySurface() override { std::erase(faults_->live, this); }
  FaultySurface(const FaultySurface&) = delete;
  FaultySurface& operator=(const FaultySurface&) = delete;

  bool Lock(platform::LockedBits& out) override {
    if (faults_->refuse_locks > 0) {
      --faults_->refuse_locks;
      return false;
    }
    return Surface::Lock(out);
  }
  bool IsLost() const override { return lost_; }

  // Lost memory holds whatever: magenta, so that a picture kept from before shows.
  void Lose() {
    lost_ = true;
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x) {
        std::uint8_t* p = Row(y) + 4 * x;
        p[0] = 0xFF, p[1] = 0, p[2] = 0xFF;
      }
  }

 private:
  std::shared_ptr<SurfaceFaults> faults_;
  bool lost_ = false;
};

class FaultyDisplay final : public platform::HeadlessDisplay {
 public:
  using HeadlessDisplay::HeadlessDisplay;

  // The next `times` can-draw tests say no.
  void FailCanDraw(int times) { cannot_draw_ += times; }
  // Every work surface made so far and still alive.
  void LoseWorkSurfaces() {
    for (FaultySurface* s : faults_->live) s->Lose();
  }
  void RefuseLocks(int times) { faults_->refuse_locks += times; }
  // Row pitch of work surfaces made from now on (0: tightly packed).
  void SetSurfacePitch(int pitch) { surface_pitch_ = pitch; }

  bool CanDraw() override {
    if (!Initialized()) return false;
    if (cannot_draw_ > 0) {
      --cannot_draw_;
      return false;
    }
    return HeadlessDisplay::CanDraw();
  }
  std::unique_ptr<platform::Surface> CreateSurface(int width, int height) override {
    return std::make_unique<FaultySurface>(width, height, surface_pitch_, faults_);
  }

 private:
  std::shared_ptr<SurfaceFaults> faults_ = std::make_shared<SurfaceFaults>();
  int cannot_draw_ = 0;
  int surface_pitch_ = 0;
};

}  // namespace quelm::testing

#include "platform/surface.h"

#include <algorithm>
#include <cstring>

namespace quelm::platform {

Surface::Surface(int width, int height, int pitch)
    : width_(width), height_(height), pitch_(pitch > 0 ? pitch : width * 4) {
  pixels_.assign(static_cast<std::size_t>(pitch_) * static_cast<std::size_t>(height_), 0);
}

void Surface::Fill(std::uint32_t colour) {
  const std::uint32_t value = colour & 0x00FFFFFFu;
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* row = Row(y);
    if (value == 0) {
      std::memset(row, 0, static_cast<std::size_t>(width_) * 4);
    } else {
      for (int x = 0; x < width_; ++x) std::memcpy(row + 4 * x, &value, 4);
    }
  }
}

bool Surface::Lock(LockedBits& out) {
  if (locked_ || IsLost()) return false;
  locked_ = true;
  out.bits = pixels_.data();
  out.pitch = pitch_;
  return true;
}

void Surface::Unlock() { locked_ = false; }

std::uint32_t Surface::Pixel(int x, int y) const {
  std::uint32_t value;
  std::memcpy(&value, Row(y) + 4 * x, 4);
  return value & 0x00FFFFFFu;
}

void Surface::DrawKeyed(int x, int y, const Surface& src, Rect r) {
  // Clip the source rectangle to the source, then the destination to this surface.
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, src.width_);
  r.bottom = std::min(r.bottom, src.height_);
  if (x < 0) r.left -= x, x = 0;
  if (y < 0) r.top -= y, y = 0;
  r.right = std::min(r.right, r.left + (width_ - x));
  r.bottom = std::min(r.bottom, r.top + (height_ - y));
  const int w = r.right - r.left;
  if (w <= 0 || r.bottom <= r.top) return;
  for (int sy = r.top; sy < r.bottom; ++sy) {
    const std::uint8_t* s = src.Row(sy) + 4 * r.left;
    std::uint8_t* d = Row(y + sy - r.top) + 4 * x;
    for (int i = 0; i < w; ++i) {
      std::uint32_t sp, dp;
      std::memcpy(&sp, s + 4 * i, 4);
      std::memcpy(&dp, d + 4 * i, 4);
      // The key compares colour bits only; the unused byte does not count.
      const std::uint32_t keep = (sp & 0x00FFFFFFu) == 0 ? ~0u : 0u;
      dp = (dp & keep) | (sp & ~keep);
      std::memcpy(d + 4 * i, &dp, 4);
    }
  }
}

}  // namespace quelm::platform

/*
 * Picks a full-screen mode in one pass over the list, keeping the best candidate of three classes
 * and letting the strictest class that found one win.
 */
#include "platform/display_modes.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace quelm::platform {
namespace {

// True when a is the better pick of two candidates: smaller area, then
// narrower, then refresh closer to the preferred rate.
bool Better(const DisplayModeInfo& a, const DisplayModeInfo& b, int preferred_hz) {
  // Widened to 64 bits before multiplying, so large sizes cannot overflow.
  const std::int64_t area_a = std::int64_t{a.width} * a.height;
  const std::int64_t area_b = std::int64_t{b.width} * b.height;
  if (area_a != area_b) return area_a < area_b;
  if (a.width != b.width) return a.width < b.width;
  // An unknown rate of 0 counts as far off: with 60 preferred, 59 beats it.
  return std::abs(a.refresh_hz - preferred_hz) < std::abs(b.refresh_hz - preferred_hz);
}

}  // namespace

std::optional<DisplayModeInfo> ChooseFullScreenMode(std::span<const DisplayModeInfo> modes, int width, int height,
                                                    int bit_count, int preferred_hz) {
  std::optional<DisplayModeInfo> exact, same_ratio, large_enough;
  auto offer = [preferred_hz](std::optional<DisplayModeInfo>& best, const DisplayModeInfo& m) {
    // Better is false for equals, so the earlier mode stays.
    if (!best || Better(m, *best, preferred_hz)) best = m;
  };
  for (const DisplayModeInfo& m : modes) {
    if (m.bit_count != bit_count || m.width < width || m.height < height) continue;
    if (m.width == width && m.height == height) offer(exact, m);
    // Cross-multiplying compares the ratios without rounding. For 1024x768, 1280x960 matches (both
    // products are 983040) and so beats 1280x800, although that is smaller.
    if (std::int64_t{m.width} * height == std::int64_t{m.height} * width) offer(same_ratio, m);
    offer(large_enough, m);
  }
  if (exact) return exact;
  if (same_ratio) return same_ratio;
  return large_enough;
}

std::string DisplayModeError(int width, int height, int bit_count) {
  return "Display mode cannot be changed (" + std::to_string(width) + "x" + std::to_string(height) + " " +
         std::to_string(bit_count) + "bit)";
}

Point CentredWindowPosition(int screen_width, int screen_height, int width, int height) {
  // An 800 wide screen and a 1024 wide window give x = -112; odd differences round towards zero.
  return {(screen_width - width) / 2, (screen_height - height) / 2};
}

}  // namespace quelm::platform

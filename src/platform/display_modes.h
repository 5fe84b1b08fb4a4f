// Pure rules about display modes and window placement, kept apart from any
// backend so that they can be checked on their own.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace quelm::platform {

struct DisplayModeInfo {
  int width = 0;
  int height = 0;
  int bit_count = 0;       // bits per pixel of the mode's storage
  int refresh_hz = 0;      // 0 when unknown
  int backend_index = -1;  // the backend's own number for the mode
};

// The full-screen mode for a wanted size at a fixed bit count: the exact size;
// else the smallest mode at least that large with the same aspect ratio; else
// the smallest at least that large; else none. Among modes of one size the
// refresh rate closest to preferred_hz wins (the first listed on a tie).
std::optional<DisplayModeInfo> ChooseFullScreenMode(std::span<const DisplayModeInfo> modes, int width, int height,
                                                    int bit_count, int preferred_hz);

// Wording of a failed mode change, with the wanted mode filled in.
std::string DisplayModeError(int width, int height, int bit_count);

struct Point {
  int x = 0, y = 0;
};

// Top-left corner of a width x height window centred on the screen; each
// coordinate is halved as a signed number, so a small screen gives negatives.
Point CentredWindowPosition(int screen_width, int screen_height, int width, int height);

}  // namespace quelm::platform

// A text canvas on a surface: the built-in bitmap face drawn with an opaque
// background of the brush colour. Only the plain style at 8 points exists.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/surface.h"

namespace quelm::platform {

class TextCanvas {
 public:
  explicit TextCanvas(Surface& surface) : surface_(&surface) {}

  std::uint32_t font_colour = 0x000000;   // 0x00RRGGBB
  std::uint32_t brush_colour = 0xFFFFFF;  // background behind each character cell

  // Draws text with its cells' top-left corner at (x, y), clipped to the surface.
  void TextOut(int x, int y, std::string_view text);
  static int TextWidth(std::string_view text);
  static int TextHeight();
  // Lets go of the surface; nothing draws through the canvas afterwards.
  void Release() { surface_ = nullptr; }

 private:
  Surface* surface_;
};

}  // namespace quelm::platform

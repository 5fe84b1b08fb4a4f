#include "app/presentation.h"

#include "platform/text_canvas.h"

namespace quelm {

bool PresentFrame(const FrameBuffer& frame, platform::Surface& offscreen, platform::Surface& back) {
  // A back surface of the frame's size is covered row by row, each row drawn
  // onto black without being cleared first; another size is cleared.
  const bool covered = back.Width() == kFrameWidth && back.Height() == kFrameHeight;
  if (offscreen.Steady()) {
    // Its lock is never refused, so its copy would never be drawn from: the
    // frame goes straight onto the back surface.
    const std::uint8_t* src = frame.data();
    if (!covered) back.Fill(0);
    for (int r = 0; r < kFrameHeight; ++r, src += kFrameStride) {
      if (covered)
        back.PutKeyedRowOnBlack(r, src, nullptr);
      else
        back.DrawKeyedRow(0, r, src, kFrameWidth);
    }
    return true;
  }
  {
    platform::SurfaceLock lock(offscreen);
    if (lock) {
      // Each row is copied into the work surface and drawn onto the back
      // surface in one pass (what the work surface now holds is the frame's
      // row): the frame is read once, and no row is read back.
      const std::uint8_t* src = frame.data();
      std::uint8_t* bits = lock.Bits().bits;
      if (!covered) back.Fill(0);
      for (int r = 0; r < kFrameHeight; ++r, src += kFrameStride, bits += lock.Bits().pitch) {
        if (covered)
          back.PutKeyedRowOnBlack(r, src, bits);
        else
          back.DrawKeyedRow(0, r, src, kFrameWidth, bits);
      }
      return true;
    }
  }
  // Refused: the work surface shows its previous frame.
  back.Fill(0);
  back.DrawKeyed(0, 0, offscreen, {0, 0, kFrameWidth, kFrameHeight});
  return false;
}

std::string FrameRateText(int frame_rate) {
  return std::to_string(kFrameWidth) + " x " + std::to_string(kFrameHeight) + " x " + std::to_string(32) + " / " +
         std::to_string(frame_rate) + " FPS";
}

void DrawFrameRateLine(platform::Surface& surface, int frame_rate) {
  platform::TextCanvas canvas(surface);
  canvas.brush_colour = 0x000000;
  canvas.font_colour = 0xFFFFFF;
  canvas.TextOut(0, 0, FrameRateText(frame_rate));
  canvas.Release();
}

}  // namespace quelm

// Surfaces: 32-bit pictures in memory (blue, green, red, unused byte), rows
// `Pitch()` bytes apart. The work surface, the back surface and the frame that
// a display presents are all of this kind. A backend whose surfaces can fail
// the way video surfaces do (lost memory, refused lock) derives from it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quelm::platform {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

// What a successful lock yields: the surface memory and its row pitch in bytes.
struct LockedBits {
  std::uint8_t* bits = nullptr;
  int pitch = 0;
};

// What may have changed in a row since the row change marks were last
// cleared: the pixels the presentation pass (PutKeyedRowOnBlack) changed,
// [left, right) in steps of a few pixels, none when right <= left; and
// whether the row was written some other way, after which any pixel may
// differ and only a comparison tells which.
struct RowChange {
  int left = 0, right = 0;
  bool rewritten = false;
};

class Surface {
 public:
  // pitch 0 means tightly packed (width * 4).
  Surface(int width, int height, int pitch = 0);
  virtual ~Surface() = default;
  Surface(const Surface&) = default;
  Surface& operator=(const Surface&) = default;
  Surface(Surface&&) = default;
  Surface& operator=(Surface&&) = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Pitch() const { return pitch_; }

  // Sets every pixel to colour (0x00RRGGBB).
  void Fill(std::uint32_t colour);
  // Locks the whole surface. False when refused; then nothing is to be unlocked.
  virtual bool Lock(LockedBits& out);
  void Unlock();
  bool Locked() const { return locked_; }
  // True when the surface memory has been lost; like a video surface's, its content is then undefined.
  virtual bool IsLost() const { return false; }
  // Copies src_rect of src to (x, y), skipping source pixels equal to the colour key, black.
  // Clipped to both surfaces. src is another surface than this one.
  void DrawKeyed(int x, int y, const Surface& src, Rect src_rect);
  // The same draw for one row of source memory (`pixels` pixels, such as a
  // row of a locked surface) to (x, y), clipped to this surface. Lets a copy
  // into a surface and the draw from it go row by row while the row is still
  // in the cache. With copy_to, the whole source row is also copied there
  // (another surface's memory, such as a locked work surface), in the same
  // pass where the row is drawn unclipped from x = 0.
  void DrawKeyedRow(int x, int y, const std::uint8_t* src, int pixels, std::uint8_t* copy_to = nullptr);
  // Row y, whole, becomes `src` (Width() pixels) drawn with the key onto
  // black, as a Fill(0) and a DrawKeyedRow from x = 0 would make it, in one
  // pass that neither clears nor reads the row; the source row is copied to
  // copy_to (Width() pixels) on the way, also for a row outside the surface;
  // copy_to null: no copy.
  void PutKeyedRowOnBlack(int y, const std::uint8_t* src, std::uint8_t* copy_to);

  // Row change marks, for a backend that passes on only what changed; off
  // unless asked for. While on, a row not rewritten holds outside its span
  // what it held when the marks were last cleared: Row(), Fill and the draws
  // mark the rows they may write as rewritten, a lock marks every row, and
  // PutKeyedRowOnBlack adds the pixels it changed to its row's span. Turning
  // them on marks every row as rewritten.
  void TrackRowChanges() { changed_.assign(static_cast<std::size_t>(height_), Rewritten()); }
  // One mark a row; empty when not tracked.
  const std::vector<RowChange>& RowChanges() const { return changed_; }
  void ClearRowChanges() { std::fill(changed_.begin(), changed_.end(), RowChange{}); }
  // RGBA rows (Width() pixels each: red, green, blue, 255) in which
  // PutKeyedRowOnBlack writes the pixels it changes in a tracked row, in the
  // same pass: a backend whose screen takes RGBA then converts only the
  // rewritten rows. The rows are the caller's; null for none. A copy of the
  // surface writes into the same rows.
  void MirrorRgba(std::uint8_t* rows) { mirror_ = rows; }

  // A work surface whose lock is never refused and whose memory is never
  // lost (memory of the program's own, as in a web page): its copy of the
  // frame is never drawn from again, so the presentation need not make it.
  void SetSteady() { steady_ = true; }
  bool Steady() const { return steady_; }

  // Direct access for the backends and for tests; not for the frame tick.
  const std::uint8_t* Row(int y) const { return pixels_.data() + static_cast<std::ptrdiff_t>(y) * pitch_; }
  std::uint8_t* Row(int y) {
    if (!changed_.empty()) changed_[static_cast<std::size_t>(y)].rewritten = true;
    return pixels_.data() + static_cast<std::ptrdiff_t>(y) * pitch_;
  }
  std::uint32_t Pixel(int x, int y) const;

 private:
  static RowChange Rewritten() { return {0, 0, true}; }

  int width_;
  int height_;
  int pitch_;
  bool locked_ = false;
  bool steady_ = false;
  std::vector<std::uint8_t> pixels_;
  std::vector<RowChange> changed_;
  std::uint8_t* mirror_ = nullptr;
};

// Unlocks on leaving scope, so that a lock never outlives the copy that needed it.
class SurfaceLock {
 public:
  explicit SurfaceLock(Surface& surface) : surface_(surface), ok_(surface.Lock(bits_)) {}
  ~SurfaceLock() {
    if (ok_) surface_.Unlock();
  }
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;
  explicit operator bool() const { return ok_; }
  const LockedBits& Bits() const { return bits_; }

 private:
  Surface& surface_;
  LockedBits bits_{};
  bool ok_;
};

}  // namespace quelm::platform

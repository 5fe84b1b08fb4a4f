#include "platform/surface.h"

#include <algorithm>
#include <cstring>

#include "base/cpu_features.h"
#include "platform/rgba.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace quelm::platform {

namespace {

// Source pixels whose colour bits are black (the key; the unused byte does not
// count) leave the destination as it is, or with kOnBlack make it black (a
// draw onto a cleared row, which need not be cleared nor read). Written as a
// select over whole words so that the compiler handles many pixels per
// instruction; the rows never overlap (a surface is not drawn onto itself).
// Where the processor has AVX2 a second copy takes eight pixels per
// instruction.
template <bool kOnBlack>
[[gnu::always_inline]] inline void KeyedRowLoop(std::uint8_t* __restrict dst, const std::uint8_t* __restrict src,
                                                int pixels) {
  for (int i = 0; i < pixels; ++i) {
    std::uint32_t sp, dp = 0;
    std::memcpy(&sp, src + 4 * i, 4);
    if constexpr (!kOnBlack) std::memcpy(&dp, dst + 4 * i, 4);
    dp = (sp & 0x00FFFFFFu) == 0 ? dp : sp;
    std::memcpy(dst + 4 * i, &dp, 4);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
template <bool kOnBlack>
[[gnu::target("avx2")]] void KeyedRowAvx2(std::uint8_t* __restrict dst, const std::uint8_t* __restrict src,
                                          int pixels) {
  KeyedRowLoop<kOnBlack>(dst, src, pixels);
}
#endif

template <bool kOnBlack = false>
void KeyedRow(std::uint8_t* __restrict dst, const std::uint8_t* __restrict src, int pixels) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (CpuHasAvx2()) return KeyedRowAvx2<kOnBlack>(dst, src, pixels);
#endif
  KeyedRowLoop<kOnBlack>(dst, src, pixels);
}

// KeyedRow with the source row also copied to `copy`, in the same pass: the
// source crosses memory once. None of the three rows overlap. The compiler
// splits a plain loop back into a memcpy and the keyed loop, so the AVX2 form
// is written out.
template <bool kOnBlack>
void CopyKeyedRowPlain(std::uint8_t* __restrict dst, std::uint8_t* __restrict copy, const std::uint8_t* __restrict src,
                       int pixels) {
  std::memcpy(copy, src, 4 * static_cast<std::size_t>(pixels));
  KeyedRow<kOnBlack>(dst, src, pixels);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <bool kOnBlack>
[[gnu::target("avx2")]] void CopyKeyedRowAvx2(std::uint8_t* dst, std::uint8_t* copy, const std::uint8_t* src,
                                              int pixels) {
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  int i = 0;
  for (; i + 8 <= pixels; i += 8) {
    const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy + 4 * i), sp);
    const __m256i key = _mm256_cmpeq_epi32(_mm256_and_si256(sp, colour), _mm256_setzero_si256());
    if constexpr (kOnBlack) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), _mm256_andnot_si256(key, sp));
    } else {
      const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + 4 * i));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), _mm256_blendv_epi8(sp, dp, key));
    }
  }
  if (i < pixels) CopyKeyedRowPlain<kOnBlack>(dst + 4 * i, copy + 4 * i, src + 4 * i, pixels - i);
}

template <bool kOnBlack>
void CopyKeyedRow(std::uint8_t* dst, std::uint8_t* copy, const std::uint8_t* src, int pixels) {
  if (CpuHasAvx2())
    CopyKeyedRowAvx2<kOnBlack>(dst, copy, src, pixels);
  else
    CopyKeyedRowPlain<kOnBlack>(dst, copy, src, pixels);
}
#elif defined(__wasm_simd128__)
// The same for the browser (where KeyedRow's loop is made four-pixel vectors
// by the compiler, but the copy would be a second pass): sixteen pixels per
// round, four vectors, so that the loop's own count and addresses are a
// small part of each round.
template <bool kOnBlack>
inline void CopyKeyedVector(std::uint8_t* dst, std::uint8_t* copy, const std::uint8_t* src) {
  const v128_t sp = wasm_v128_load(src);
  wasm_v128_store(copy, sp);
  const v128_t key = wasm_i32x4_eq(wasm_v128_and(sp, wasm_i32x4_splat(0x00FFFFFF)), wasm_i32x4_splat(0));
  if constexpr (kOnBlack)
    wasm_v128_store(dst, wasm_v128_andnot(sp, key));
  else
    wasm_v128_store(dst, wasm_v128_bitselect(wasm_v128_load(dst), sp, key));
}

template <bool kOnBlack>
void CopyKeyedRowWasm(std::uint8_t* dst, std::uint8_t* copy, const std::uint8_t* src, int pixels) {
  int i = 0;
  for (; i + 16 <= pixels; i += 16)
    for (int k = 0; k < 64; k += 16) CopyKeyedVector<kOnBlack>(dst + 4 * i + k, copy + 4 * i + k, src + 4 * i + k);
  for (; i + 4 <= pixels; i += 4) CopyKeyedVector<kOnBlack>(dst + 4 * i, copy + 4 * i, src + 4 * i);
  if (i < pixels) CopyKeyedRowPlain<kOnBlack>(dst + 4 * i, copy + 4 * i, src + 4 * i, pixels - i);
}

template <bool kOnBlack>
void CopyKeyedRow(std::uint8_t* dst, std::uint8_t* copy, const std::uint8_t* src, int pixels) {
  if (CpuHasWasmSimd128())
    CopyKeyedRowWasm<kOnBlack>(dst, copy, src, pixels);
  else
    CopyKeyedRowPlain<kOnBlack>(dst, copy, src, pixels);
}
#else
template <bool kOnBlack>
void CopyKeyedRow(std::uint8_t* dst, std::uint8_t* copy, const std::uint8_t* src, int pixels) {
  CopyKeyedRowPlain<kOnBlack>(dst, copy, src, pixels);
}
#endif

// CopyKeyedRow<true> (no copy when `copy` is null) from pixel `first` on,
// that also tells which pixels changed (the old row is read for that) and
// writes those in RGBA to `mirror` (unless null): for a surface whose row
// changes are tracked. The span of the changed pixels; none when nothing
// changed.
RowChange PutOnBlackTrackedPlain(std::uint8_t* __restrict dst, std::uint8_t* __restrict copy,
                                 std::uint8_t* __restrict mirror, const std::uint8_t* __restrict src, int first,
                                 int pixels) {
  if (copy != nullptr) std::memcpy(copy + 4 * first, src + 4 * first, 4 * static_cast<std::size_t>(pixels - first));
  RowChange span{pixels, 0};
  for (int i = first; i < pixels; ++i) {
    std::uint32_t sp, old;
    std::memcpy(&sp, src + 4 * i, 4);
    std::memcpy(&old, dst + 4 * i, 4);
    const std::uint32_t dp = (sp & 0x00FFFFFFu) == 0 ? 0 : sp;
    if (dp == old) continue;
    span.left = std::min(span.left, i);
    span.right = i + 1;
    std::memcpy(dst + 4 * i, &dp, 4);
    if (mirror != nullptr) {
      const std::uint32_t rgba = RgbaOf(dp);
      std::memcpy(mirror + 4 * i, &rgba, 4);
    }
  }
  return span;
}

#if defined(__wasm_simd128__)
// Four pixels put onto black (copied on the way), not yet stored.
template <bool kCopy>
inline v128_t OnBlackVector(std::uint8_t* copy, const std::uint8_t* src) {
  const v128_t sp = wasm_v128_load(src);
  if constexpr (kCopy) wasm_v128_store(copy, sp);
  return wasm_v128_andnot(sp, wasm_i32x4_eq(wasm_v128_and(sp, wasm_i32x4_splat(0x00FFFFFF)), wasm_i32x4_splat(0)));
}

// Thirty-two pixels a round, then four: one test of the difference each,
// and only a round that changed something stores (the row and the mirror).
// The span found is in those steps.
template <bool kCopy>
RowChange PutOnBlackTrackedWasm(std::uint8_t* dst, std::uint8_t* copy, std::uint8_t* mirror, const std::uint8_t* src,
                                int pixels) {
  constexpr int kRound = 32, kVectors = kRound / 4;
  RowChange span{pixels, 0};
  int i = 0;
  for (; i + kRound <= pixels; i += kRound) {
    std::uint8_t* d = dst + 4 * i;
    v128_t p[kVectors];
    v128_t diff = wasm_i32x4_splat(0);
    for (int k = 0; k < kVectors; ++k) {
      p[k] = OnBlackVector<kCopy>(kCopy ? copy + 4 * i + 16 * k : nullptr, src + 4 * i + 16 * k);
      diff = wasm_v128_or(diff, wasm_v128_xor(p[k], wasm_v128_load(d + 16 * k)));
    }
    if (!wasm_v128_any_true(diff)) continue;
    span.left = std::min(span.left, i);
    span.right = i + kRound;
    for (int k = 0; k < kVectors; ++k) wasm_v128_store(d + 16 * k, p[k]);
    if (mirror != nullptr)
      for (int k = 0; k < kVectors; ++k) wasm_v128_store(mirror + 4 * i + 16 * k, RgbaVector(p[k]));
  }
  for (; i + 4 <= pixels; i += 4) {
    const v128_t p = OnBlackVector<kCopy>(kCopy ? copy + 4 * i : nullptr, src + 4 * i);
    if (!wasm_v128_any_true(wasm_v128_xor(p, wasm_v128_load(dst + 4 * i)))) continue;
    span.left = std::min(span.left, i);
    span.right = i + 4;
    wasm_v128_store(dst + 4 * i, p);
    if (mirror != nullptr) wasm_v128_store(mirror + 4 * i, RgbaVector(p));
  }
  if (i < pixels) {
    const RowChange tail = PutOnBlackTrackedPlain(dst, kCopy ? copy : nullptr, mirror, src, i, pixels);
    if (tail.right > tail.left) {
      span.left = std::min(span.left, tail.left);
      span.right = tail.right;
    }
  }
  return span;
}

RowChange PutOnBlackTracked(std::uint8_t* dst, std::uint8_t* copy, std::uint8_t* mirror, const std::uint8_t* src,
                            int pixels) {
  if (!CpuHasWasmSimd128()) return PutOnBlackTrackedPlain(dst, copy, mirror, src, 0, pixels);
  return copy != nullptr ? PutOnBlackTrackedWasm<true>(dst, copy, mirror, src, pixels)
                         : PutOnBlackTrackedWasm<false>(dst, copy, mirror, src, pixels);
}
#else
RowChange PutOnBlackTracked(std::uint8_t* dst, std::uint8_t* copy, std::uint8_t* mirror, const std::uint8_t* src,
                            int pixels) {
  return PutOnBlackTrackedPlain(dst, copy, mirror, src, 0, pixels);
}
#endif

}  // namespace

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
  for (RowChange& c : changed_) c.rewritten = true;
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
  for (int sy = r.top; sy < r.bottom; ++sy) KeyedRow(Row(y + sy - r.top) + 4 * x, src.Row(sy) + 4 * r.left, w);
}

void Surface::DrawKeyedRow(int x, int y, const std::uint8_t* src, int pixels, std::uint8_t* copy_to) {
  if (copy_to != nullptr) {
    if (x == 0 && y >= 0 && y < height_ && pixels <= width_) {
      if (pixels > 0) CopyKeyedRow<false>(Row(y), copy_to, src, pixels);
      return;
    }
    if (pixels > 0) std::memcpy(copy_to, src, 4 * static_cast<std::size_t>(pixels));
  }
  if (y < 0 || y >= height_) return;
  if (x < 0) src += 4 * static_cast<std::ptrdiff_t>(-x), pixels += x, x = 0;
  pixels = std::min(pixels, width_ - x);
  if (pixels > 0) KeyedRow(Row(y) + 4 * x, src, pixels);
}

void Surface::PutKeyedRowOnBlack(int y, const std::uint8_t* src, std::uint8_t* copy_to) {
  if (width_ <= 0) return;
  if (y < 0 || y >= height_) {
    if (copy_to != nullptr) std::memcpy(copy_to, src, 4 * static_cast<std::size_t>(width_));
    return;
  }
  std::uint8_t* row = pixels_.data() + static_cast<std::ptrdiff_t>(y) * pitch_;
  if (changed_.empty()) {
    if (copy_to != nullptr)
      CopyKeyedRow<true>(row, copy_to, src, width_);
    else
      KeyedRow<true>(row, src, width_);
    return;
  }
  std::uint8_t* mirror = mirror_ != nullptr ? mirror_ + 4 * static_cast<std::ptrdiff_t>(y) * width_ : nullptr;
  const RowChange now = PutOnBlackTracked(row, copy_to, mirror, src, width_);
  if (now.right <= now.left) return;
  RowChange& span = changed_[static_cast<std::size_t>(y)];
  if (span.right <= span.left) {
    span.left = now.left;
    span.right = now.right;
  } else {
    span.left = std::min(span.left, now.left);
    span.right = std::max(span.right, now.right);
  }
}

}  // namespace quelm::platform

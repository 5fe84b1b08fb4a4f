// Interpolated resampling, for listening with the Amiga model off. Integer
// arithmetic, so every build gives the same bytes; the plain route (MixRun)
// is not touched.
#include <algorithm>
#include <cstdint>

#include "engine/minimod.h"

namespace quelm {
namespace {

// Each run reads the value at the position and up to two after it (sample
// data carries 128 values past its end); cubic also reads the one before,
// which at the data's first value is that value itself.
template <TModInterpolation kMode>
std::uint64_t Run(const std::int32_t* data, std::uint32_t count, std::int32_t leftGain, std::int32_t rightGain,
                  std::uint64_t position, std::uint32_t step, std::int32_t* left, std::int32_t* right) {
  for (std::uint32_t i = 0; i < count; ++i, position += step) {
    const std::uint64_t at = position >> 16;
    const std::int64_t t = static_cast<std::int64_t>(position & 0xFFFF);  // 0..65535 = 0..1
    const std::int64_t s1 = data[at];
    const std::int64_t s2 = data[at + 1];
    std::int64_t v;
    if constexpr (kMode == TModInterpolation::kLinear) {
      v = s1 + (((s2 - s1) * t) >> 16);
    } else {
      // Catmull-Rom, its coefficients doubled to stay in integers.
      const std::int64_t s0 = at == 0 ? s1 : data[at - 1];
      const std::int64_t s3 = data[at + 2];
      const std::int64_t a = 3 * (s1 - s2) + s3 - s0;
      const std::int64_t b = 2 * s0 - 5 * s1 + 4 * s2 - s3;
      const std::int64_t c = s2 - s0;
      v = s1 + ((((((a * t) >> 16) + b) * t >> 16) + c) * t >> 17);
    }
    const auto value = static_cast<std::int32_t>(v);
    left[i] += value * leftGain;
    right[i] += value * rightGain;
  }
  return position;
}

}  // namespace

std::uint64_t TMiniMOD::MixRunInterpolated(const std::int32_t* data, std::uint32_t count, std::int32_t leftGain,
                                           std::int32_t rightGain, std::uint64_t position, std::uint32_t step,
                                           std::int32_t* left, std::int32_t* right) const {
  if (SoundOptions.Interpolation == TModInterpolation::kLinear)
    return Run<TModInterpolation::kLinear>(data, count, leftGain, rightGain, position, step, left, right);
  return Run<TModInterpolation::kCubic>(data, count, leftGain, rightGain, position, step, left, right);
}

}  // namespace quelm

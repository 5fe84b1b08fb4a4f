// ModPlug Tracker's 4-bit delta-packed samples.
#include "engine/delta_samples.h"

#include <algorithm>
#include <cstring>

namespace quelm {

bool IsDeltaPacked(std::span<const std::uint8_t> stored) {
  // The size test must come first, as it keeps memcmp from reading past a shorter span.
  return stored.size() >= 5 && std::memcmp(stored.data(), "ADPCM", 5) == 0;
}

std::size_t DecodeDeltaPacked(std::span<const std::uint8_t> stored, std::span<std::uint8_t> values) {
  std::fill(values.begin(), values.end(), 0);
  // Five values need 21 + 3 = 24 bytes; stored bytes beyond that are left uncounted.
  const std::size_t used =
      static_cast<std::size_t>(std::min<std::uint64_t>(stored.size(), DeltaPackedSize(values.size())));
  // With an incomplete table the subspans below would be out of range, so the values stay 0.
  if (used < kDeltaPackedHeader) return used;
  const std::span<const std::uint8_t> table = stored.subspan(5, 16);
  const std::span<const std::uint8_t> nibbles = stored.subspan(kDeltaPackedHeader, used - kDeltaPackedHeader);
  std::uint8_t value = 0;
  for (std::size_t i = 0; i < values.size() && i / 2 < nibbles.size(); ++i) {
    const std::uint8_t pair = nibbles[i / 2];
    // Unsigned wrapping applies negative deltas: 3 plus 0xFF (-1) is 258, stored as 2.
    value = static_cast<std::uint8_t>(value + table[(i % 2 == 0) ? (pair & 15u) : (pair >> 4)]);
    values[i] = value;
  }
  return used;
}

}  // namespace quelm

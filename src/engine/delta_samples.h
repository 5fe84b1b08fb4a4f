// ModPlug Tracker's 4-bit delta-packed samples. Such a sample is stored as the
// five bytes "ADPCM", a table of 16 signed 8-bit deltas, then one byte per two
// sample values: each nibble, the low one first, picks a delta from the table,
// and the deltas add up (in 8 bits, wrapping) to the signed 8-bit values.
//
// Contract: DecodeDeltaPacked reads only the bytes of `stored` and writes only
// `values`; a stored form cut short leaves the values it lacks at 0 (silence),
// as the loader treats the missing tail of a plain sample. It returns the
// number of stored bytes it used, at most DeltaPackedSize(values.size()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quelm {

inline constexpr std::size_t kDeltaPackedHeader = 5 + 16;  // "ADPCM" and the table

// The stored size of a delta-packed sample of `frames` values.
constexpr std::uint64_t DeltaPackedSize(std::uint64_t frames) { return kDeltaPackedHeader + (frames + 1) / 2; }

// "ADPCM" at the start of `stored`.
bool IsDeltaPacked(std::span<const std::uint8_t> stored);

// `values` receives the 8-bit sample values as unsigned bytes (two's complement).
std::size_t DecodeDeltaPacked(std::span<const std::uint8_t> stored, std::span<std::uint8_t> values);

}  // namespace quelm

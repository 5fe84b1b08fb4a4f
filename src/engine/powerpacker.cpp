// PowerPacker 2.0 unpacking.
//
// The file: "PP20", four offset widths in bits (the "efficiency" table), the
// packed bit stream, then three bytes of unpacked length (big-endian) and a
// count of bits to skip. The stream is read from its end towards its start,
// each byte from its lowest bit up, and the image is written from its end
// towards its start. Each step is either a run of literal bytes or a copy of
// bytes already written (a back-reference); a literal run is always followed
// by a back-reference, except at the image's start.
#include "engine/powerpacker.h"

#include <array>
#include <cstring>
#include <new>
#include <string>

namespace quelm {
namespace {

constexpr std::size_t kMagicAndTable = 8;
constexpr std::size_t kTrailer = 4;
// The largest offset width the table may give: wider ones come only from
// corrupt files, and 16 bits already reach far beyond any real window.
constexpr std::uint32_t kMaxOffsetBits = 16;
// A back-reference of 7 more bytes costs 3 bits at least, so a packed byte
// never yields more than about 19 bytes: a length beyond that bound lies.
constexpr std::uint64_t kMaxBytesPerPackedByte = 24;

// Bits from the end of the stream backwards, each byte lowest bit first.
class BackwardBits {
 public:
  explicit BackwardBits(std::span<const std::uint8_t> stream) : stream_(stream), next_(stream.size()) {}

  // False when the stream has run out.
  bool Read(std::uint32_t count, std::uint32_t& value) {
    value = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (left_ == 0) {
        if (next_ == 0) return false;
        byte_ = stream_[--next_];
        left_ = 8;
      }
      value = (value << 1) | (byte_ & 1u);
      byte_ >>= 1;
      --left_;
    }
    return true;
  }

 private:
  std::span<const std::uint8_t> stream_;
  std::size_t next_;
  std::uint32_t byte_ = 0;
  std::uint32_t left_ = 0;
};

}  // namespace

bool IsPowerPacked(std::span<const std::uint8_t> file) {
  return file.size() >= 4 && std::memcmp(file.data(), "PP20", 4) == 0;
}

TModUnpacked UnpackPowerPacker(std::span<const std::uint8_t> file) {
  if (!IsPowerPacked(file)) return TModUnpacked::Failed("no PowerPacker header");
  if (file.size() < kMagicAndTable + kTrailer) return TModUnpacked::Failed("cut short before its packed data");
  std::array<std::uint32_t, 4> widths{};
  for (std::size_t i = 0; i < 4; ++i) {
    widths[i] = file[4 + i];
    if (widths[i] == 0 || widths[i] > kMaxOffsetBits)
      return TModUnpacked::Failed("offset width " + std::to_string(widths[i]) + " in its table is not 1 to 16 bits");
  }
  const std::span<const std::uint8_t> trailer = file.last(kTrailer);
  const std::size_t length = (std::size_t{trailer[0]} << 16) | (std::size_t{trailer[1]} << 8) | std::size_t{trailer[2]};
  const std::uint32_t skip = trailer[3];
  const std::span<const std::uint8_t> stream = file.subspan(kMagicAndTable, file.size() - kMagicAndTable - kTrailer);
  if (length == 0) return TModUnpacked::Failed("unpacked length is 0");
  if (length > kPowerPackerMaxImage || length > stream.size() * kMaxBytesPerPackedByte + 64)
    return TModUnpacked::Failed("unpacked length " + std::to_string(length) + " is more than " +
                                std::to_string(stream.size()) + " packed bytes can hold");
  if (skip > 32) return TModUnpacked::Failed("skips " + std::to_string(skip) + " bits, more than a word");

  BackwardBits bits(stream);
  std::uint32_t value = 0;
  const TModUnpacked runOut = TModUnpacked::Failed("packed data ends before the image is complete");
  if (!bits.Read(skip, value)) return runOut;

  TModUnpacked result;
  result.Image.assign(length, 0);
  std::vector<std::uint8_t>& out = result.Image;
  std::size_t pos = length;  // bytes still to write, below pos
  while (pos > 0) {
    if (!bits.Read(1, value)) return runOut;
    if (value == 0) {
      std::size_t run = 1;
      do {
        if (!bits.Read(2, value)) return runOut;
        run += value;
        if (run > pos) return TModUnpacked::Failed("a literal run passes the start of the image");
      } while (value == 3);
      for (std::size_t i = 0; i < run; ++i) {
        if (!bits.Read(8, value)) return runOut;
        out[--pos] = static_cast<std::uint8_t>(value);
      }
      if (pos == 0) break;
    }
    std::uint32_t kind = 0;
    if (!bits.Read(2, kind)) return runOut;
    std::uint32_t width = widths[kind];
    std::size_t count = kind + 2;
    std::uint32_t offset = 0;
    if (kind == 3) {
      // The longest kind: a flag picks a short (7-bit) or a long offset, and
      // its length grows in 3-bit steps while each step is 7.
      if (!bits.Read(1, value)) return runOut;
      if (value == 0) width = 7;
      if (!bits.Read(width, offset)) return runOut;
      do {
        if (!bits.Read(3, value)) return runOut;
        count += value;
        if (count > pos) break;
      } while (value == 7);
    } else if (!bits.Read(width, offset)) {
      return runOut;
    }
    if (count > pos) return TModUnpacked::Failed("a back-reference passes the start of the image");
    // The copy reads the byte offset + 1 above the one it writes: it must
    // have been written already.
    if (offset >= length - pos) return TModUnpacked::Failed("a back-reference points past the end of the image");
    for (std::size_t i = 0; i < count; ++i) {
      --pos;
      out[pos] = out[pos + 1 + offset];
    }
  }
  return result;
}

}  // namespace quelm

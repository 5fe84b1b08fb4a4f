// Writers of the forms that forgiving loading unpacks, so that their test
// fixtures are built in code from a plain module image: a small PowerPacker
// 2.0 packer (greedy, short window), ProTracker 3.6's IFF form around an
// image, and ModPlug's 4-bit delta-packed form of a sample.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mod_writer.h"

namespace quelm::testing {

// Bits in the order the unpacker reads them, each value highest bit first.
class PackedBits {
 public:
  void Put(std::uint32_t value, std::uint32_t width) {
    for (std::uint32_t i = width; i > 0; --i) bits_.push_back(((value >> (i - 1)) & 1u) != 0);
  }
  // Zero bits put first, up to a whole number of 32-bit words, as the packer
  // stores its stream; the unpacker skips them. Returns their count.
  std::uint8_t PadToWords() {
    const std::size_t pad = (32 - bits_.size() % 32) % 32;
    bits_.insert(bits_.begin(), pad, false);
    return static_cast<std::uint8_t>(pad);
  }
  // The stream as stored: the unpacker reads it from the last byte back, each
  // byte lowest bit first.
  std::vector<std::uint8_t> Stored() const {
    std::vector<std::uint8_t> bytes((bits_.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits_.size(); ++i)
      if (bits_[i]) bytes[bytes.size() - 1 - i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
    return bytes;
  }

 private:
  std::vector<bool> bits_;
};

inline std::vector<std::uint8_t> PowerPackerFile(const std::array<std::uint8_t, 4>& widths, const PackedBits& bits,
                                                 std::uint32_t length, std::uint8_t skip = 0) {
  std::vector<std::uint8_t> file = {'P', 'P', '2', '0', widths[0], widths[1], widths[2], widths[3]};
  const std::vector<std::uint8_t> stream = bits.Stored();
  file.insert(file.end(), stream.begin(), stream.end());
  file.push_back(static_cast<std::uint8_t>(length >> 16));
  file.push_back(static_cast<std::uint8_t>(length >> 8));
  file.push_back(static_cast<std::uint8_t>(length));
  file.push_back(skip);
  return file;
}

// Packs `image` from its end, as the unpacker writes it: runs of literal
// bytes and back-references to bytes already written.
inline std::vector<std::uint8_t> PowerPack(const std::vector<std::uint8_t>& image,
                                           const std::array<std::uint8_t, 4>& widths = {9, 10, 12, 13}) {
  PackedBits bits;
  std::size_t pos = image.size();
  std::size_t literalsFrom = pos;  // pending literal bytes lie in [pos, literalsFrom)
  auto flushLiterals = [&] {
    const std::size_t run = literalsFrom - pos;
    if (run == 0) {
      bits.Put(1, 1);
      return;
    }
    bits.Put(0, 1);
    std::size_t rest = run - 1;
    for (; rest >= 3; rest -= 3) bits.Put(3, 2);
    bits.Put(static_cast<std::uint32_t>(rest), 2);
    for (std::size_t i = literalsFrom; i > pos; --i) bits.Put(image[i - 1], 8);
  };
  while (pos > 0) {
    std::size_t bestCount = 0, bestOffset = 0;
    const std::size_t window = std::min<std::size_t>(image.size() - pos, 1u << 11);
    for (std::size_t offset = 0; offset < window; ++offset) {
      std::size_t n = 0;
      while (n < pos && n < 60 && image[pos - 1 - n] == image[pos + offset - n]) ++n;
      if (n < 2) continue;
      const std::uint32_t width = n >= 5 ? widths[3] : widths[n - 2];
      if (offset < (std::size_t{1} << width) && n > bestCount) {
        bestCount = n;
        bestOffset = offset;
      }
    }
    if (bestCount < 2) {
      --pos;
      continue;
    }
    flushLiterals();
    if (bestCount < 5) {
      bits.Put(static_cast<std::uint32_t>(bestCount - 2), 2);
      bits.Put(static_cast<std::uint32_t>(bestOffset), widths[bestCount - 2]);
    } else {
      bits.Put(3, 2);
      bits.Put(bestOffset < 128 ? 0 : 1, 1);
      bits.Put(static_cast<std::uint32_t>(bestOffset), bestOffset < 128 ? 7 : widths[3]);
      std::size_t rest = bestCount - 5;
      for (; rest >= 7; rest -= 7) bits.Put(7, 3);
      bits.Put(static_cast<std::uint32_t>(rest), 3);
    }
    pos -= bestCount;
    literalsFrom = pos;
  }
  if (literalsFrom != pos) flushLiterals();
  const std::uint8_t skip = bits.PadToWords();
  return PowerPackerFile(widths, bits, static_cast<std::uint32_t>(image.size()), skip);
}

inline void PutChunk(std::vector<std::uint8_t>& out, const char* name, const std::vector<std::uint8_t>& data,
                     std::uint32_t sizeBias = 0) {
  const auto size = static_cast<std::uint32_t>(data.size() + 8 + sizeBias);  // the header counts itself
  out.insert(out.end(), name, name + 4);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
  out.insert(out.end(), data.begin(), data.end());
}

// ProTracker 3.6's IFF form around a module image, as that tracker saves it:
// VERS counts 4 bytes more than it holds, PTDT carries "PATT" for a signature.
inline std::vector<std::uint8_t> ProTrackerIff(std::vector<std::uint8_t> image) {
  std::copy_n("PATT", 4, image.begin() + 1080);
  std::vector<std::uint8_t> body = {'M', 'O', 'D', 'L'};
  PutChunk(body, "VERS", {0, 0, 0, 0, 'P', 'T', '3', '.', '6', '1'}, 4);
  std::vector<std::uint8_t> info(64, 0);
  std::copy_n("iff fixture", 11, info.begin());
  info[41] = 125;  // tempo
  info[42] = 1;    // flags: CIA timing (without it a peer plays Fxx of 32 and more as speeds)
  PutChunk(body, "INFO", info);
  PutChunk(body, "CMNT", std::vector<std::uint8_t>(40, ' '));
  PutChunk(body, "PTDT", image);
  std::vector<std::uint8_t> file = {'F', 'O', 'R', 'M'};
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<std::uint8_t>(body.size() >> shift));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// The delta-packed form of `values`, on a table of the deltas -8..7.
inline std::vector<std::uint8_t> DeltaPack(const std::vector<std::int8_t>& values) {
  std::vector<std::uint8_t> out = {'A', 'D', 'P', 'C', 'M'};
  for (int d = 0; d < 16; ++d) out.push_back(static_cast<std::uint8_t>(d - 8));
  int value = 0;
  std::uint8_t pair = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int delta = std::clamp(values[i] - value, -8, 7);
    value += delta;
    const auto nibble = static_cast<std::uint8_t>(delta + 8);
    if (i % 2 == 0) {
      pair = nibble;
    } else {
      out.push_back(static_cast<std::uint8_t>(pair | (nibble << 4)));
    }
  }
  if (values.size() % 2 != 0) out.push_back(pair);
  return out;
}

// The image of `w` with sample `number` stored delta-packed.
inline std::vector<std::uint8_t> WithDeltaPackedSample(const ModWriter& w, int number) {
  std::vector<std::uint8_t> image = w.Build();
  std::size_t at = (w.signature.empty() ? 600 : 1084) + w.patterns.size() * static_cast<std::size_t>(w.channels) * 256;
  for (int i = 1; i < number; ++i) at += w.samples[static_cast<std::size_t>(i - 1)].length;
  const ModSample& s = w.samples[static_cast<std::size_t>(number - 1)];
  std::vector<std::int8_t> values = s.data;
  values.resize(s.length, 0);
  const std::vector<std::uint8_t> packed = DeltaPack(values);
  const auto from = image.begin() + static_cast<std::ptrdiff_t>(at);
  image.erase(from, from + static_cast<std::ptrdiff_t>(s.length));
  image.insert(image.begin() + static_cast<std::ptrdiff_t>(at), packed.begin(), packed.end());
  return image;
}

}  // namespace quelm::testing

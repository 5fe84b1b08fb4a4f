// NoiseRunner: a NoiseTracker replay rewritten for speed, whose files keep the
// "M.K." mark and the order list where ProTracker has them but replace the
// sample headers (16 bytes each, with memory addresses) and the pattern cells
// (effect, parameter, note index, sample number; no periods). Rewritten here
// into ProTracker's layout.
#include <algorithm>
#include <cstring>

#include "engine/formats.h"

namespace quelm {
namespace {

constexpr std::size_t kHeaderBytes = 1084;
constexpr std::size_t kRecordBytes = 16;
constexpr std::size_t kPatternBytes = 1024;

// ProTracker's periods for its 36 notes, finetune 0.
constexpr std::uint16_t kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                        428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                        214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

std::uint32_t Word(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] << 8 | p[1]); }
std::uint32_t Long(const std::uint8_t* p) { return Word(p) << 16 | Word(p + 2); }
void PutWord(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

struct NoiseRunnerSample {
  std::uint32_t volume, address, words, loopAddress, loopWords;
  std::int32_t finetune;  // 0 or minus 72 per finetune step
};

NoiseRunnerSample ReadRecord(const std::uint8_t* r) {
  return {Word(r), Long(r + 2), Word(r + 6), Long(r + 8), Word(r + 12), static_cast<std::int16_t>(Word(r + 14))};
}

// The sample records as NoiseRunner writes them: addresses in the Amiga's
// chip memory, a loop inside its sample, a finetune that is a multiple of
// the replay's 72-byte period rows. A ProTracker title or sample name fails these.
bool RecordsPlausible(const std::uint8_t* image, std::uint32_t& totalWords) {
  totalWords = 0;
  for (std::size_t i = 0; i < 31; ++i) {
    const NoiseRunnerSample s = ReadRecord(image + i * kRecordBytes);
    if (s.volume > 64 || s.address > 0x7F'FFFF || (s.address & 1) != 0) return false;
    if (s.words == 0) {
      if (s.loopAddress != s.address || s.loopWords != 1) return false;
    } else {
      if (s.words >= 0x8000 || s.loopAddress < s.address) return false;
      const std::uint32_t loopStart = s.loopAddress - s.address;
      if (loopStart >= s.words * 2 || loopStart + s.loopWords * 2 > s.words * 2) return false;
      totalWords += s.words;
    }
    // Positive values are left-over bytes the replay never reads.
    if (s.finetune < 0 && (s.finetune < -72 * 15 || s.finetune % 72 != 0)) return false;
  }
  return totalWords >= 16;
}

}  // namespace

std::vector<std::uint8_t> NoiseRunnerAsProTracker(std::span<const std::uint8_t> image) {
  if (image.size() < kHeaderBytes || std::memcmp(image.data() + 1080, "M.K.", 4) != 0) return {};
  const std::uint8_t* in = image.data();
  std::uint32_t totalWords = 0;
  if (!RecordsPlausible(in, totalWords)) return {};
  const std::uint32_t length = in[950];
  if (length == 0 || length > 127) return {};
  std::uint32_t patterns = 0;
  for (std::uint32_t i = 0; i < 128; ++i) {
    const std::uint32_t entry = in[952 + i];
    if (i < length ? entry > 63 : entry != 0) return {};
    if (i < length) patterns = std::max(patterns, entry + 1);
  }
  if (image.size() < kHeaderBytes + patterns * kPatternBytes) return {};
  // Every cell as NoiseRunner encodes it: effect times four, an even note
  // index up to 72, sample number times eight.
  const std::uint8_t* cells = in + kHeaderBytes;
  for (std::size_t at = 0; at < patterns * kPatternBytes; at += 4)
    if ((cells[at] & 0xC3) != 0 || cells[at + 2] > 72 || (cells[at + 2] & 1) != 0 || (cells[at + 3] & 7) != 0)
      return {};

  const std::size_t sampleBytes =
      std::min<std::size_t>(std::size_t{totalWords} * 2, image.size() - kHeaderBytes - patterns * kPatternBytes);
  std::vector<std::uint8_t> out(kHeaderBytes + patterns * kPatternBytes + sampleBytes, 0);
  for (std::size_t i = 0; i < 31; ++i) {
    const NoiseRunnerSample s = ReadRecord(in + i * kRecordBytes);
    std::uint8_t* h = out.data() + 20 + 30 * i;
    PutWord(h + 22, s.words);
    h[24] = static_cast<std::uint8_t>(s.finetune < 0 ? (-s.finetune / 72) & 15 : 0);
    h[25] = static_cast<std::uint8_t>(s.volume);
    PutWord(h + 26, s.words == 0 ? 0 : (s.loopAddress - s.address) / 2);
    PutWord(h + 28, s.words == 0 ? 1 : std::max<std::uint32_t>(s.loopWords, 1));
  }
  std::copy_n(in + 950, 130, out.begin() + 950);
  std::copy_n(in + 1080, 4, out.begin() + 1080);
  std::uint8_t* pt = out.data() + kHeaderBytes;
  for (std::size_t at = 0; at < patterns * kPatternBytes; at += 4) {
    const std::uint8_t* c = cells + at;
    const std::uint32_t note = c[2] / 2u, sample = c[3] >> 3u;
    const std::uint32_t period = note == 0 ? 0 : kPeriods[note - 1];
    // Effect 0 is NoiseRunner's tone portamento, its 3 (code 0x0C) the arpeggio.
    const std::uint32_t effect = c[0] == 0 ? 3 : c[0] == 0x0C ? 0 : c[0] >> 2u;
    pt[at] = static_cast<std::uint8_t>((sample & 0xF0) | (period >> 8));
    pt[at + 1] = static_cast<std::uint8_t>(period);
    pt[at + 2] = static_cast<std::uint8_t>((sample & 15) << 4 | effect);
    pt[at + 3] = c[1];
  }
  std::copy_n(in + kHeaderBytes + patterns * kPatternBytes, sampleBytes,
              out.begin() + static_cast<std::ptrdiff_t>(kHeaderBytes + patterns * kPatternBytes));
  return out;
}

}  // namespace quelm

// The song side of TMiniMOD: emptying the record, reading a module image into
// it, and the period table with its two lookups.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "engine/delta_samples.h"
#include "engine/formats.h"
#include "engine/minimod.h"
#include "engine/powerpacker.h"
#include "engine/protracker_iff.h"

namespace quelm {
namespace {

// ProTracker's periods for octaves 1 to 3, one row per finetune in its order
// (0, +1..+7, -8..-1).
constexpr std::uint16_t kProTrackerPeriods[16][36] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
     302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
    {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318,
     300, 284, 268, 253, 239, 225, 213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113},
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316,
     298, 282, 266, 251, 237, 224, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112},
    {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314,
     296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111},
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350, 330, 312,
     294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110},
    {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309,
     292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109},
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307,
     290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109},
    {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305,
     288, 272, 256, 242, 228, 216, 204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108},
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339,
     320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120},
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337,
     318, 300, 284, 268, 253, 238, 225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119},
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335,
     316, 298, 282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118},
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332,
     314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118},
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441, 416, 392, 370, 350, 330,
     312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117},
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328,
     309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116},
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325,
     307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115},
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323,
     305, 288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114},
};

// Five octaves per finetune: octave 0 doubles octave 1 and octave 4 halves
// octave 3 (rounded down), beyond ProTracker's three.
struct PeriodTable {
  // Column 0 is left at zero, so a note number from 1 to 60 indexes its row directly.
  std::uint16_t Periods[16][kModNotes + 1] = {};  // [finetune][note 1..60]
};

// Puts octaves 1 to 3 in columns 13 to 48, with the derived octaves in 1 to 12 and 49 to 60. For
// finetune 0, note 13 is 856, note 1 is 856 * 2 = 1712, note 49 is 214 / 2 = 107 and note 60 is
// 113 / 2 = 56. The largest value, 907 * 2 = 1814, fits 16 bits easily.
constexpr PeriodTable MakePeriodTable() {
  PeriodTable t;
  for (int f = 0; f < 16; ++f) {
    for (int i = 0; i < 36; ++i) t.Periods[f][13 + i] = kProTrackerPeriods[f][i];
    for (int i = 0; i < 12; ++i) {
      t.Periods[f][1 + i] = static_cast<std::uint16_t>(kProTrackerPeriods[f][i] * 2);
      t.Periods[f][49 + i] = static_cast<std::uint16_t>(kProTrackerPeriods[f][24 + i] / 2);
    }
  }
  return t;
}

constexpr PeriodTable kPeriods = MakePeriodTable();

// A cursor over the input that never reads past its end: a short read copies
// what there is and leaves the rest of the destination as it was.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> input) : input_(input) {}
  // cursor_ stays at or below the input's size, so the subtraction cannot wrap. Once the input is
  // used up, a read copies nothing and returns 0. LoadImage ignores the returned count and
  // compares sizes itself instead.
  std::size_t Read(std::span<std::uint8_t> dest) {
    const std::size_t n = std::min(dest.size(), input_.size() - cursor_);
    std::copy_n(input_.begin() + static_cast<std::ptrdiff_t>(cursor_), n, dest.begin());
    cursor_ += n;
    return n;
  }
  void Rewind() { cursor_ = 0; }
  // Looks ahead without moving the cursor. A caller that consumes some of these bytes must pass
  // their number to Skip, or the next Read delivers them again.
  std::span<const std::uint8_t> Rest() const { return input_.subspan(cursor_); }
  void Skip(std::size_t count) { cursor_ += std::min(count, input_.size() - cursor_); }

 private:
  std::span<const std::uint8_t> input_;
  std::size_t cursor_ = 0;
};

// Compares raw bytes, so case matters and sig needs no terminator, but length bytes must be
// readable there.
bool SignatureIs(const std::uint8_t* sig, const char* text, int length) {
  return std::memcmp(sig, text, static_cast<std::size_t>(length)) == 0;
}

// Channel count given by the 4-byte signature; 0 means a 15-sample module.
// Digits are taken as code - '0' in 8-bit arithmetic, whatever the character.
std::uint8_t ChannelsFromSignature(const std::uint8_t* s) {
  // The subtraction wraps for characters below '0': a space gives 32 - 48 = 240. Odd signatures
  // can therefore yield large counts, which LoadImage turns down when they exceed the 32 cells of
  // a row.
  auto digit = [](std::uint8_t c) { return static_cast<std::uint8_t>(c - '0'); };
  auto twoDigits = [&](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(10 * digit(a) + digit(b)); };
  for (const char* four : {"M.K.", "M!K!", "M&K!", "N.T."})
    if (SignatureIs(s, four, 4)) return 4;
  for (const char* eight : {"OCTA", "OKTA", "CD81", "WOW!"})
    if (SignatureIs(s, eight, 4)) return 8;
  if (SignatureIs(s, "TDZ", 3)) return digit(s[3]);
  // Has to come before the two-digit "EX" test below, which would otherwise read "EXO4" as the
  // digits 'O' and '4'.
  if (SignatureIs(s, "FLT", 3) || SignatureIs(s, "EXO", 3)) {
    // The characters ' to . before the count make these 15-sample modules.
    return (s[3] >= '\'' && s[3] <= '.') ? 0 : digit(s[3]);
  }
  if (SignatureIs(s + 1, "CHN", 3)) return digit(s[0]);
  if (SignatureIs(s + 2, "CN", 2) || SignatureIs(s + 2, "CH", 2)) return twoDigits(s[0], s[1]);
  // Here the count follows the letters, so "EX08" gives 10 * 0 + 8 = 8.
  if (SignatureIs(s, "EX", 2)) return twoDigits(s[2], s[3]);
  return 0;
}

// Signatures that forgiving loading knows beyond the table above: other
// trackers' marks for four-channel files, Octalyser's six channels and
// Digital Tracker's Falcon files (four unused bytes follow their signature).
struct ExtraSignature {
  const char* text;
  std::uint8_t channels;
  std::uint8_t gap;  // bytes between the signature and the patterns
};
// LoadImage compares all four bytes, and a match replaces the count from ChannelsFromSignature,
// which gives 0 for each of these and would send the file down the 15-sample route.
constexpr ExtraSignature kExtraSignatures[] = {
    {"NSMS", 4, 0}, {"FEST", 4, 0}, {"LARD", 4, 0}, {"CD61", 6, 0}, {"FA04", 4, 4}, {"FA06", 6, 4}, {"FA08", 8, 4},
};

bool Printable(const std::uint8_t* s) {
  return std::all_of(s, s + 4, [](std::uint8_t c) { return c >= 32 && c < 127; });
}

// A 15-sample header is taken for one only when it looks like one: forgiving
// loading would otherwise play any file of the right size as noise.
bool PlausibleOldHeader(const std::uint8_t* h) {
  // The song length follows the 20-byte title and fifteen 30-byte sample headers: 20 + 15 * 30 =
  // 470. The order list starts two bytes later, at 472.
  const std::uint8_t length = h[470];
  if (length == 0 || length > 128) return false;
  // Byte 25 of a sample header is its volume, which goes up to 64.
  for (int i = 0; i < 15; ++i)
    if (h[20 + 30 * i + 25] > 64) return false;
  for (int i = 0; i < length; ++i)
    if (h[472 + i] >= 128) return false;
  return true;
}

// Copies through memcpy because p may be unaligned, then swaps on little-endian hosts. The bytes
// 01 02 give 258 on either kind of machine.
std::uint32_t BigEndianWord(const std::uint8_t* p) {
  std::uint16_t raw;
  std::memcpy(&raw, p, 2);
  if constexpr (std::endian::native == std::endian::little) raw = TMiniMOD::SwapWord(raw);
  return raw;
}

// Mod's Grave converts 669 files to eight-channel files under "M.K.": every
// sample keeps finetune 0 and volume 64, the restart byte is 0, and the size
// is that of eight channels, now and then with one byte more.
bool LooksLikeModsGrave(const std::uint8_t* head, const std::uint8_t* signature, std::uint64_t size,
                        std::uint64_t eightChannelSize) {
  // Clearing the lowest bit of size accepts the exact size or one byte more. This works because
  // eightChannelSize is even: the header, the samples and the patterns each take an even number of
  // bytes.
  if (!SignatureIs(signature, "M.K.", 4) || head[951] != 0 || (size & ~std::uint64_t{1}) != eightChannelSize)
    return false;
  for (int i = 0; i < 31; ++i) {
    const std::uint8_t* h = head + 20 + 30 * i;
    // Only samples with a length count as evidence; the finetune and volume of an empty slot are
    // ignored.
    if ((h[22] | h[23]) != 0 && (h[24] != 0 || h[25] != 64)) return false;
  }
  return true;
}

}  // namespace

TMiniMOD::TMiniMOD() { Clear(); }

// A finetune above 15 is read as 0, which keeps the table index in range. Note 13 at finetune 0
// gives 856.
std::uint32_t TMiniMOD::NoteToPeriod(std::uint32_t note, std::uint32_t finetune) {
  if (note == 0 || note >= kModNotes) return 0;  // note 60 never yields a period
  if (finetune >= 16) finetune = 0;
  return kPeriods.Periods[finetune][note];
}

// Searches the finetune 0 row, whose periods fall as notes rise, for the first one not above the
// given period. A period between two notes thus goes to the higher note: 850 lies between 856 and
// 808 and gives note 14. Anything from 1712 up gives note 1, and anything below 56 gives 0, no
// note. Periods 56 to 59 give note 60, which NoteToPeriod does not turn back into a period.
std::uint32_t TMiniMOD::PeriodToNote(std::uint32_t period) {
  if (period == 0) return 0;
  for (std::uint32_t n = 1; n <= kModNotes; ++n)
    if (kPeriods.Periods[0][n] <= period) return n;
  return 0;
}

// Leaves Header, the refusal fields and the load counters alone. Refuse relies on this, since the
// refusal text may still quote the signature from Header after the song is gone.
void TMiniMOD::Clear() {
  Loaded = false;
  FilterOn = false;
  LedFilter = false;
  Title = {};
  for (auto& ch : Channels) ch = TModChannel{};
  for (std::uint32_t i = 0; i <= kModMaxSamples; ++i) {
    // Samples[i].Data points into this vector, so the two are reset together and no pointer to old
    // contents remains.
    SampleData[i] = {};
    SampleHeaders[i].fill(0);
    Samples[i] = TModSample{};
    Samples[i].Number = i;
  }
  Orders.fill(0);
  for (auto& pattern : Patterns) pattern = {};
}

// Returns false in every case so that a loading step can end with "return Refuse(...)". What
// detail means depends on the reason: a byte count, a channel count or a packer's number, as
// DescribeImageRefusal reads it.
bool TMiniMOD::Refuse(TModRefusal why, std::uint64_t detail) {
  Clear();
  LastRefusal = why;
  RefusalDetail = detail;
  return false;
}

// These fields are reset here because LoadImage does not reset them; it sets HeaderTempo, for
// instance, only for 15-sample modules. A strict load goes straight to LoadImage and skips
// unpacking, conversion and tracker naming.
bool TMiniMOD::LoadModule(std::span<const std::uint8_t> image) {
  Container = TModContainer::kPlain;
  RefusalReason.clear();
  Tracker = TModTracker::kProTracker;
  HeaderTempo = 0;
  VBlankTiming = false;
  if (StrictLoad) return LoadImage(image);
  // Forgiving loading: a packed or wrapped image is unpacked first, then read
  // as any other, and its tracker named from what the file shows.
  TModUnpacked unpacked;
  if (IsPowerPacked(image) || IsProTrackerIff(image)) {
    Container = IsPowerPacked(image) ? TModContainer::kPowerPacker : TModContainer::kProTrackerIff;
    try {
      unpacked = Container == TModContainer::kPowerPacker ? UnpackPowerPacker(image) : ExtractProTrackerIff(image);
    } catch (const std::bad_alloc&) {
      // LoadImage normally records the size, but it has not run on this path.
      RefusalActual = image.size();
      return Refuse(TModRefusal::kOutOfMemory, 0);
    }
    if (!unpacked.Ok()) {
      RefusalActual = image.size();
      RefusalReason = std::move(unpacked.Error);
      return Refuse(TModRefusal::kBadContainer, 0);
    }
    // image is only a view, so no bytes are copied here, and unpacked must stay in scope until
    // loading is done.
    image = unpacked.Image;
  }
  std::vector<std::uint8_t> converted;
  try {
    converted = NoiseRunnerAsProTracker(image);
  } catch (const std::bad_alloc&) {
    return Refuse(TModRefusal::kOutOfMemory, 0);
  }
  // An empty result means the image is not a NoiseRunner file and is loaded as it stands.
  // Otherwise the tracker is already known, so IdentifyTracker and ChooseTiming are not run.
  if (!converted.empty()) {
    if (!LoadImage(converted)) return false;
    Tracker = TModTracker::kNoiseRunner;
    // LoadImage set this to a place in converted, a local buffer that ends with this call, not in
    // the caller's image.
    PatternOffset = 0;
    return true;
  }
  if (!LoadImage(image)) return false;
  IdentifyTracker();
  ChooseTiming();
  return true;
}

// Works in file order with one reader: header, signature, sample headers, pattern count, size
// check, then cells and sample data. The cursor is what finds the patterns and samples, so each
// step must consume exactly its share of the image. Header fields are stored before some of the
// checks, and Refuse empties the song again when one fails.
bool TMiniMOD::LoadImage(std::span<const std::uint8_t> image) {
  Clear();
  ChannelCount = 0;
  SampleCount = 31;
  LastRefusal = TModRefusal::kNone;
  RefusalDetail = 0;
  RefusalActual = image.size();
  TrailingBytes = 0;
  MissingSampleBytes = 0;
  DeltaPackedSamples = 0;
  PairedPatterns = false;
  if (image.size() > 0xFFFF'FFFFu) return Refuse(TModRefusal::kSizeMismatch, 0);
  const std::uint64_t size = image.size();
  ByteReader reader(image);

  // Zeroed first so that a short image keeps no bytes of an earlier one.
  Header.fill(0);
  // A 15-sample module is recognised only after 1084 bytes have been read, so it needs a second
  // buffer of its own.
  OldHeader.fill(0);
  reader.Read(Header);
  if (!StrictLoad && size >= 4) {
    // A packer's header at the start: the module is inside, compressed.
    if (SignatureIs(image.data(), "PP20", 4) || SignatureIs(image.data(), "PX20", 4))
      return Refuse(TModRefusal::kPackedFile, 1);
    if (SignatureIs(image.data(), "XPKF", 4)) return Refuse(TModRefusal::kPackedFile, 2);
  }
  // For an image that ends before byte 1084, the bytes it lacks read as zero here.
  const std::uint8_t* signature = &Header[1080];
  if (signature[0] == 'P' && signature[1] == 'P') return Refuse(TModRefusal::kPacked, 0);

  std::uint8_t channels = ChannelsFromSignature(signature);
  std::uint64_t gap = 0;
  if (!StrictLoad) {
    for (const ExtraSignature& extra : kExtraSignatures) {
      if (SignatureIs(signature, extra.text, 4)) {
        channels = extra.channels;
        gap = extra.gap;
      }
    }
    // A strict load reads FLT8 as plain eight-channel rows, since this flag stays false there.
    PairedPatterns = SignatureIs(signature, "FLT8", 4);
  }
  // Rows hold 32 cells: a larger count cannot be stored.
  if (channels > kModMaxChannels) return Refuse(TModRefusal::kTooManyChannels, channels);

  const std::uint8_t* head = Header.data();
  // 950 is the 20-byte title plus 31 headers of 30 bytes. The length byte, the restart byte, 128
  // orders and the 4-byte signature then bring the header to 1084. Without a signature and with 15
  // samples the same sum gives 470 and 600.
  std::size_t songAt = 950;
  std::uint64_t headerSize = 1084 + gap;
  if (channels == 0) {
    SampleCount = 15;
    ChannelCount = 4;
    // The first read went past byte 600, where the patterns of a 15-sample module begin. Reading
    // again from the start leaves the cursor there.
    reader.Rewind();
    reader.Read(OldHeader);
    head = OldHeader.data();
    songAt = 470;
    headerSize = 600;
    // A strict load has no such test: any image without a known signature is taken for a 15-sample
    // module and left to the exact size check.
    if (!StrictLoad && (size < 600 || !PlausibleOldHeader(head))) return Refuse(TModRefusal::kUnknownFormat, 0);
  } else {
    ChannelCount = channels;
  }

  // The title ends at its first zero byte or after 20 characters, so Length runs from 0 to 20.
  const auto* titleEnd = std::find(head, head + 20, 0);
  Title.Length = static_cast<std::uint8_t>(titleEnd - head);
  std::copy(head, titleEnd, Title.Chars.begin());
  SongLength = head[songAt];
  RestartPosition = head[songAt + 1];
  std::copy_n(head + songAt + 2, kModOrderCount, Orders.begin());
  // Takes the raw byte before the next line can zero it. With a song length of 20 and a byte of
  // 120, HeaderTempo becomes 120 and RestartPosition 0.
  if (SampleCount == 15) HeaderTempo = RestartPosition;
  if (RestartPosition > SongLength) RestartPosition = 0;
  // FLT8 names each eight-channel pattern by the number of its first
  // four-channel half, an even one.
  if (PairedPatterns)
    for (std::uint8_t& entry : Orders)
      if (entry < 128) entry = static_cast<std::uint8_t>(entry / 2);

  std::uint64_t sampleBytes = 0;
  for (std::uint32_t i = 1; i <= SampleCount; ++i) {
    const std::uint8_t* h = head + 20 + 30 * (i - 1);
    std::copy_n(h, 30, SampleHeaders[i].begin());
    TModSample& s = Samples[i];
    s = TModSample{};
    s.Number = i;
    // Lengths and loop values are stored in 16-bit words and kept in bytes, so a length reaches at
    // most 65535 * 2 = 131070.
    s.Length = BigEndianWord(h + 22) * 2;
    s.Finetune = h[24];
    s.LoopStart = BigEndianWord(h + 26) * 2;
    s.LoopLength = BigEndianWord(h + 28) * 2;
    if (!StrictLoad && SampleCount == 15) {
      // The Soundtrackers had no finetune and counted a loop's start in
      // bytes; NoiseTracker made it words.
      s.Finetune = 0;
      // Undoes the doubling above: a stored start of 100 became 200 and is 100 bytes again. A loop
      // length of 2 or less means no loop, and its start is left alone.
      if (s.LoopLength > 2) s.LoopStart /= 2;
    }
    sampleBytes += s.Length;
  }

  // Patterns stored: one more than the highest order entry below 128, all
  // 128 entries counted.
  std::uint32_t highest = 0;
  for (std::uint8_t entry : Orders)
    if (entry < 128) highest = std::max<std::uint32_t>(highest, entry);
  std::uint64_t namedPatterns = highest + 1;
  // The Soundtrackers left stale entries past the song's end in the order
  // list and saved only the patterns the song plays.
  if (!StrictLoad && SampleCount == 15 && size < headerSize + sampleBytes + namedPatterns * 1024) {
    // Counts again over the played orders only. SongLength can be as high as 255, so it is capped
    // at the 128 entries that exist.
    highest = 0;
    for (int i = 0; i < std::min<int>(SongLength, kModOrderCount); ++i)
      if (Orders[static_cast<std::size_t>(i)] < 128)
        highest = std::max<std::uint32_t>(highest, Orders[static_cast<std::size_t>(i)]);
    namedPatterns = highest + 1;
  }

  if (ChannelCount == 4) {
    if (StrictLoad) {
      // 2048 is 64 rows of 8 cells of 4 bytes. A strict load switches to eight channels only when
      // the size then fits exactly.
      if (size == headerSize + sampleBytes + namedPatterns * 2048) ChannelCount = 8;
    } else if (LooksLikeModsGrave(head, signature, size, headerSize + sampleBytes + namedPatterns * 2048)) {
      ChannelCount = 8;
    }
  }

  // 64 rows of 4-byte cells take 256 bytes per channel, or 1024 for four channels.
  const std::uint64_t patternBytes = ChannelCount * 256u;
  std::uint64_t patterns = namedPatterns;
  if (StrictLoad) {
    if (size < headerSize + sampleBytes) return Refuse(TModRefusal::kTooShort, headerSize + sampleBytes);
  }
  // Keeps the unsigned subtraction below from wrapping when the image is shorter than its header
  // and samples.
  if (size >= headerSize + sampleBytes) {
    // Whole patterns that fit between header and sample data. If the orders name 91 patterns but
    // only 70 fit, 70 are read, so that the sample data starts at the right byte.
    const std::uint64_t fitting = (size - headerSize - sampleBytes) / patternBytes;
    if (fitting < namedPatterns && namedPatterns > 64 && SampleCount == 31 && !SignatureIs(signature, "M!K!", 4))
      patterns = fitting;
  }
  PatternCount = static_cast<std::uint8_t>(patterns);
  PatternOffset = headerSize;
  // With four channels, one pattern and 1000 sample bytes this is 1084 + 1000 + 1024 = 3108. A
  // forgiving load then accepts a 3000-byte file with 108 bytes missing, but refuses one below
  // 2108, where the pattern itself is cut.
  const std::uint64_t expected = headerSize + sampleBytes + patterns * patternBytes;
  if (StrictLoad) {
    if (size != expected) return Refuse(TModRefusal::kSizeMismatch, expected);
  } else if (size > expected) {
    TrailingBytes = size - expected;
  } else if (size < headerSize + patterns * patternBytes) {
    return Refuse(TModRefusal::kTooShort, expected);  // patterns missing: not a song
  } else {
    MissingSampleBytes = expected - size;
  }

  // Channels count from 1, and each full group of four gets the Amiga's outer and inner pairs.
  // With six channels, 5 and 6 keep the default of TModChannel.
  for (int g = 0; g < ChannelCount / 4; ++g) {
    Channels[4 * g + 1].DefaultPanning = 0;
    Channels[4 * g + 2].DefaultPanning = 255;
    Channels[4 * g + 3].DefaultPanning = 255;
    Channels[4 * g + 4].DefaultPanning = 0;
  }

  try {
    std::array<std::uint8_t, 4> raw{};
    std::array<std::uint8_t, 4> skipped{};
    if (gap != 0) reader.Read(std::span(skipped).first(static_cast<std::size_t>(gap)));
    // FLT8 stores channels 1-4 of all 64 rows, then channels 5-8.
    const int halves = PairedPatterns ? 2 : 1;
    const int cellsPerRead = ChannelCount / halves;
    for (std::uint32_t p = 0; p < patterns; ++p) {
      std::vector<TModCell>& cells = Patterns[p];
      // Each row is 32 cells wide whatever the channel count, so row * 32 + c finds a cell and the
      // unused columns stay empty.
      cells.assign(kModRows * kModMaxChannels, TModCell{});
      for (int half = 0; half < halves; ++half) {
        for (int row = 0; row < kModRows; ++row) {
          for (int c = half * cellsPerRead; c < (half + 1) * cellsPerRead; ++c) {
            reader.Read(raw);
            TModCell& cell = cells[static_cast<std::size_t>(row * kModMaxChannels + c)];
            // The period has 12 bits, and the sample number is split over bytes 0 and 2. The cell
            // 11 AC 2C 40 (hex) has period 0x1AC = 428, note 25, sample 0x12 = 18, effect 12 and
            // parameter 0x40.
            cell.Note = static_cast<std::uint8_t>(PeriodToNote(((raw[0] & 15u) << 8) | raw[1]));
            cell.Sample = static_cast<std::uint8_t>((raw[0] & 240u) | (raw[2] >> 4));
            cell.Effect = static_cast<std::uint8_t>(raw[2] & 15u);
            cell.Param = raw[3];
          }
        }
      }
    }

    std::vector<std::uint8_t> bytes;
    std::uint64_t storedEnd = expected;  // where the image's last sample ends, delta-packed ones counted as stored
    for (std::uint32_t i = 1; i <= SampleCount; ++i) {
      TModSample& s = Samples[i];
      // Lengths are even, so this passes over empty samples, which have no bytes in the image to
      // consume.
      if (s.Length <= 1) continue;
      if (s.LoopStart > s.Length) {
        s.LoopStart = 0;
        s.LoopLength = 0;
      }
      // Cuts a loop at the sample's end: with length 1000, start 800 and loop length 400, 200
      // remain. A start of exactly 1000 leaves 0, which is raised to 2 and so counts as no loop.
      if (s.LoopStart + s.LoopLength > s.Length) {
        s.LoopLength = s.Length - s.LoopStart;
        if (s.LoopLength < 2) s.LoopLength = 2;
      }
      s.Looped = s.LoopLength > 2;
      std::vector<std::int32_t>& data = SampleData[i];
      bytes.assign(s.Length, 0);  // what a short image lacks stays silent
      if (!StrictLoad && IsDeltaPacked(reader.Rest())) {
        reader.Skip(DecodeDeltaPacked(reader.Rest(), bytes));
        // Needs the full length from the header, so it must come before skip is taken off below.
        storedEnd = storedEnd - s.Length + DeltaPackedSize(s.Length);
        ++DeltaPackedSamples;
      } else {
        reader.Read(bytes);
      }
      // The Soundtrackers play a looped sample's loop alone: what comes
      // before the loop's start is never heard (NoiseTracker changed that).
      std::uint32_t skip = 0;
      if (!StrictLoad && SampleCount == 15 && s.Looped) skip = s.LoopStart;
      // With length 5000, loop start 1000 and loop length 2000, the kept data has length 4000 and
      // loops from 0 to 2000. The loop was clipped above, so it still fits.
      s.Length -= skip;
      s.LoopStart -= skip;
      // The extra values let the mixing code read a little past the end without a bounds check on
      // each value.
      data.assign(s.Length + 128, 0);
      // Each signed byte is scaled by 256, so 0x80 becomes -32768. Values are stored one place up:
      // data[0] stays 0 and byte j is at data[j + 1].
      for (std::uint32_t j = 0; j < s.Length; ++j) data[j + 1] = static_cast<std::int8_t>(bytes[j + skip]) * 256;
      std::fill(data.begin() + s.Length + 1, data.end(), data[s.Length - 1]);
      // The pointer is taken after the last change to the vector's size; resizing it later would
      // leave Data dangling.
      s.Data = data.data();
      s.LoopEnd = s.LoopStart + s.LoopLength;
    }
    // A delta-packed sample takes a different number of bytes in the image than its header's
    // length, so the figures found before decoding no longer hold.
    if (DeltaPackedSamples != 0) {
      TrailingBytes = size > storedEnd ? size - storedEnd : 0;
      MissingSampleBytes = storedEnd > size ? storedEnd - size : 0;
    }
  } catch (const std::bad_alloc&) {
    return Refuse(TModRefusal::kOutOfMemory, 0);
  }

  Loaded = true;
  return true;
}

std::string TMiniMOD::DescribeFormat() const {
  if (!Loaded) return {};
  const std::string channels = std::to_string(ChannelCount) + (ChannelCount == 1 ? " channel" : " channels");
  // Has to return before the signature is read, since bytes 1080 to 1083 of such a file are not a
  // signature.
  if (SampleCount == 15) return "Soundtracker (15 samples, no signature), " + channels;
  const std::uint8_t* s = &Header[1080];
  std::string sig;
  for (int i = 0; i < 4; ++i) sig += (s[i] >= 32 && s[i] < 127) ? static_cast<char>(s[i]) : '?';
  struct Family {
    const char* prefix;
    const char* name;
  };
  static constexpr Family kFamilies[] = {
      {"M.K.", "ProTracker"},   {"M!K!", "ProTracker"},         {"M&K!", "Noisetracker"}, {"N.T.", "Noisetracker"},
      {"NSMS", "Noisetracker"}, {"FEST", "His Master's Noise"}, {"LARD", "Noisetracker"}, {"OCTA", "Octalyser"},
      {"OKTA", "Octalyser"},    {"CD81", "Octalyser"},          {"CD61", "Octalyser"},    {"WOW!", "Mod's Grave"},
      {"FLT", "Startrekker"},   {"EXO", "Startrekker"},         {"TDZ", "TakeTracker"},   {"FA0", "Digital Tracker"},
  };
  std::string name = "multichannel";
  // No prefix here begins another, so at most one matches. Signatures such as "6CHN" or "16CH" are
  // handled by the two tests after the loop.
  for (const Family& f : kFamilies)
    if (sig.compare(0, std::strlen(f.prefix), f.prefix) == 0) name = f.name;
  if (sig.size() == 4 && (sig.compare(1, 3, "CHN") == 0)) name = "FastTracker";
  if (sig.size() == 4 && (sig.compare(2, 2, "CH") == 0 || sig.compare(2, 2, "CN") == 0)) name = "FastTracker";
  // A "M.K." image sized for eight channels is a Mod's Grave file.
  if (ChannelCount == 8 && (sig == "M.K." || sig == "M!K!")) name = "Mod's Grave";
  // Gives, for example, "ProTracker M.K., 4 channels", to which the container and the delta-packed
  // count are added below.
  std::string format = name + " " + sig + ", " + channels;
  if (Container == TModContainer::kPowerPacker) format = "PowerPacker-packed " + format;
  if (Container == TModContainer::kProTrackerIff) format = "ProTracker 3.6 IFF: " + format;
  if (DeltaPackedSamples != 0)
    format += ", " + std::to_string(DeltaPackedSamples) + " sample" + (DeltaPackedSamples == 1 ? "" : "s") +
              " 4-bit delta-packed";
  return format;
}

// An exact fit gives an empty list. A load never sets both counts, as an image is either longer or
// shorter than its layout.
std::vector<std::string> TMiniMOD::DescribeLoadWarnings() const {
  std::vector<std::string> out;
  if (TrailingBytes != 0)
    out.push_back(std::to_string(TrailingBytes) + (TrailingBytes == 1 ? " trailing byte" : " trailing bytes") +
                  " ignored");
  if (MissingSampleBytes != 0)
    out.push_back(std::to_string(MissingSampleBytes) + " bytes of sample data missing, played as silence");
  return out;
}

std::string TMiniMOD::DescribeRefusal() const {
  if (LastRefusal == TModRefusal::kNone) return {};
  // A refusal of the image inside a container names the container first.
  std::string container;
  if (Container == TModContainer::kPowerPacker) container = "PowerPacker file: ";
  if (Container == TModContainer::kProTrackerIff) container = "ProTracker 3.6 IFF file: ";
  // The container could not be opened, so there is no inner module to speak of and the unpacker's
  // own message is used.
  if (LastRefusal == TModRefusal::kBadContainer) return container + RefusalReason;
  std::string why = DescribeImageRefusal();
  if (!container.empty()) why = container + "the module inside: " + why;
  return why;
}

// Describes the refusal of the image alone; DescribeRefusal adds the container in front.
std::string TMiniMOD::DescribeImageRefusal() const {
  switch (LastRefusal) {
    case TModRefusal::kNone:
      return {};
    case TModRefusal::kPacked:
      return "packed module (signature \"PP\"), not a plain module image";
    case TModRefusal::kTooManyChannels:
      return "signature gives " + std::to_string(RefusalDetail) + " channels, at most 32 are supported";
    case TModRefusal::kTooShort:
      return "file is too short: its layout needs " + std::to_string(RefusalDetail) + " bytes, the file has " +
             std::to_string(RefusalActual);
    case TModRefusal::kSizeMismatch:
      return "file size does not match a module layout: expected " + std::to_string(RefusalDetail) +
             " bytes, the file has " + std::to_string(RefusalActual);
    case TModRefusal::kPackedFile:
      return RefusalDetail == 1 ? "PowerPacker-compressed file: unpack it first"
                                : "XPK-compressed file: unpack it first";
    case TModRefusal::kUnknownFormat: {
      // Header still holds the refused image's bytes because Clear does not touch it. The
      // signature is quoted only when all four bytes are printable.
      std::string sig;
      for (int i = 0; i < 4; ++i) sig += static_cast<char>(Header[static_cast<std::size_t>(1080 + i)]);
      if (Printable(&Header[1080]))
        return "unknown format: signature \"" + sig + "\" is not a known module type, nor is this a 15-sample module";
      return "unknown format: no module signature, nor a plausible 15-sample module header";
    }
    case TModRefusal::kOutOfMemory:
      return "out of memory while loading";
    case TModRefusal::kBadContainer:
      return RefusalReason;
  }
  // Reached only by a value that none of the cases handles.
  return "refused";
}

}  // namespace quelm

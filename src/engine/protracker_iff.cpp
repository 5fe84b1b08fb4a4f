// ProTracker 3.6's IFF form, taken apart into the module image it wraps.
//
// Unlike plain IFF, ProTracker 3.6 counts each chunk's 8-byte header in the
// chunk's size, and the size of the first chunk (VERS) counts 4 bytes more
// still. PTDT is the last chunk; its size is wrong in files whose samples pass
// 64 KiB, so the image is taken to the end of the file, and the module loader
// then sizes it by its own layout.
#include "engine/protracker_iff.h"

#include <cstring>
#include <string>

namespace quelm {
namespace {

constexpr std::size_t kFormHeader = 12;  // "FORM", size, "MODL"
constexpr std::size_t kChunkHeader = 8;  // name, size
constexpr std::size_t kModuleHeader = 1084;

bool NameIs(std::span<const std::uint8_t> at, const char* name) { return std::memcmp(at.data(), name, 4) == 0; }

std::uint32_t BigEndian32(std::span<const std::uint8_t> at) {
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

std::string ChunkName(std::span<const std::uint8_t> at) {
  std::string name;
  for (std::size_t i = 0; i < 4; ++i) name += (at[i] >= 32 && at[i] < 127) ? static_cast<char>(at[i]) : '?';
  return name;
}

}  // namespace

bool IsProTrackerIff(std::span<const std::uint8_t> file) {
  return file.size() >= kFormHeader && NameIs(file, "FORM") && NameIs(file.subspan(8), "MODL");
}

TModUnpacked ExtractProTrackerIff(std::span<const std::uint8_t> file) {
  if (!IsProTrackerIff(file)) return TModUnpacked::Failed("no FORM MODL header");
  // A file shorter than its FORM says has been cut short: refused, since
  // what is missing may be any part of it. (A FORM size too small is the
  // 64 KiB fault above and does no harm.)
  const std::uint64_t formEnd = std::uint64_t{8} + BigEndian32(file.subspan(4));
  if (file.size() < formEnd)
    return TModUnpacked::Failed("cut short: its FORM holds " + std::to_string(formEnd) + " bytes, the file has " +
                                std::to_string(file.size()));
  std::size_t at = kFormHeader;
  bool first = true;
  while (true) {
    if (file.size() - at < kChunkHeader)
      return TModUnpacked::Failed("no PTDT chunk: the file ends " +
                                  std::string(at == file.size() ? "" : "inside a chunk header ") + "at byte " +
                                  std::to_string(file.size()));
    const std::span<const std::uint8_t> chunk = file.subspan(at);
    std::uint64_t size = BigEndian32(chunk.subspan(4));
    if (first && NameIs(chunk, "VERS") && size >= 4) size -= 4;
    first = false;
    if (NameIs(chunk, "PTDT")) {
      const std::span<const std::uint8_t> image = chunk.subspan(kChunkHeader);
      if (image.size() < kModuleHeader)
        return TModUnpacked::Failed("PTDT chunk holds " + std::to_string(image.size()) +
                                    " bytes, fewer than a module header's 1084");
      TModUnpacked result;
      result.Image.assign(image.begin(), image.end());
      // Always a four-channel, 31-sample module, whatever mark ProTracker 3.6
      // left where a plain image carries its signature.
      if (!NameIs(image.subspan(1080), "M.K.") && !NameIs(image.subspan(1080), "M!K!"))
        std::memcpy(result.Image.data() + 1080, "M.K.", 4);
      return result;
    }
    if (size < kChunkHeader)
      return TModUnpacked::Failed("chunk " + ChunkName(chunk) + " at byte " + std::to_string(at) + " gives size " +
                                  std::to_string(size) + ", less than its own header");
    if (size > file.size() - at)
      return TModUnpacked::Failed("no PTDT chunk: chunk " + ChunkName(chunk) + " at byte " + std::to_string(at) +
                                  " runs past the end of the file");
    at += static_cast<std::size_t>(size);
  }
}

}  // namespace quelm

// Any byte sequence given to LoadModule is refused cleanly or played without
// a fault. Inputs whose only fault is their size are also tried at the size
// the loader asked for, so that mutated images still reach the replay and the
// mixer. The output format comes from the input's size.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/minimod.h"

namespace {

void RenderFewSeconds(quelm::TMiniMOD& player) {
  player.ResetReplay();
  std::vector<std::uint8_t> block(player.BufferBytes);
  // About three seconds of song (16 blocks at 44,100 Hz), at least one block:
  // the Amiga model's cost follows the song's time, and at the lowest rate
  // one block is 80 s of it.
  const auto blocks = std::clamp<std::uint32_t>(player.SampleRate * 3 / quelm::kModBufferFrames, 1, 16);
  for (std::uint32_t i = 0; i < blocks; ++i) player.RenderBuffer(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::array<std::uint32_t, 4> kRates = {44'100, 8'000, quelm::kModMinSampleRate, 96'000};
  auto player = std::make_unique<quelm::TMiniMOD>();
  player->SetFormat(kRates[(size >> 2) & 3], (size & 1) != 0, (size & 2) != 0);
  // Every family's rules (and the file's own) and both loading modes, chosen
  // by the size and the first byte as well.
  constexpr std::array<quelm::TModReplay, 7> kRules = {
      quelm::TModReplay::kIntro,        quelm::TModReplay::kProTracker, quelm::TModReplay::kUltimate,
      quelm::TModReplay::kSoundtracker, quelm::TModReplay::kOctalyser,  quelm::TModReplay::kDigitalTracker,
      quelm::TModReplay::kAuto};
  player->Replay = kRules[((size >> 4) + (size > 0 ? data[0] : 0)) % kRules.size()];
  player->StrictLoad = (size & 32) == 0;
  // minimod's largest --gain (24 dB) now and then: the clipping path; and
  // the other sound modes (interpolation, the Amiga models, narrowed stereo).
  if ((size & 64) != 0) player->OutputGain = 1'039'464;
  constexpr std::array<quelm::TModSoundOptions, 4> kSounds = {
      quelm::kModIntroSound,
      quelm::kModListenerSound,
      quelm::TModSoundOptions{quelm::TModInterpolation::kCubic, quelm::TModAmiga::kOff, 70, 65'536},
      quelm::TModSoundOptions{quelm::TModInterpolation::kNone, quelm::TModAmiga::kA500, 0, 1'039'464},
  };
  if (const auto sound = (size >> 7) & 3; sound != 0) player->SetSoundOptions(kSounds[sound]);
  std::vector<std::uint8_t> image(data, data + size);
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (player->LoadModule(image)) {
      RenderFewSeconds(*player);
      return 0;
    }
    const bool sizeOnly = player->LastRefusal == quelm::TModRefusal::kSizeMismatch ||
                          player->LastRefusal == quelm::TModRefusal::kTooShort;
    if (!sizeOnly || player->RefusalDetail > (8u << 20)) return 0;
    image.resize(player->RefusalDetail, 0);
  }
  return 0;
}

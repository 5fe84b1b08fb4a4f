// How the mixer makes the channels sound: resampling, the Amiga's output
// stage, stereo width and level. Two sets are named here once, for every
// front end (the minimod program, the web page, an embedding library):
// the intro's, which the engine starts with, and the listener's.
#pragma once

#include <cstdint>

namespace quelm {

// Resampling for --amiga off.
enum class TModInterpolation : std::uint8_t {
  kNone,    // the value at or below the position: the intro's sound, and the fastest
  kLinear,  // a straight line between the two neighbouring values
  kCubic,   // Catmull-Rom through four values: flatter passband, lower aliases than linear
};

// The Amiga's output as it sounds; any model but kOff replaces the interpolation.
enum class TModAmiga : std::uint8_t {
  kOff,
  kA500,   // band-limited steps, the 4.4 kHz RC low-pass, the LED filter, the 5 Hz high-pass
  kA1200,  // the same with the A1200's 34 kHz RC low-pass (heard only at rates above 68.8 kHz)
};

struct TModSoundOptions {
  TModInterpolation Interpolation = TModInterpolation::kNone;
  TModAmiga Amiga = TModAmiga::kOff;
  // Width of the channels' panning: 100 as the song pans them (hard left and
  // right), 0 everything in the middle.
  std::uint8_t StereoPercent = 100;
  // 16.16 factor on the mix before the output cut; 65,536 leaves it alone.
  std::int32_t Gain = 65'536;

  // The route that gives the intro's bytes (any gain): no interpolation, no
  // Amiga model, the song's own panning.
  constexpr bool Plain() const {
    return Interpolation == TModInterpolation::kNone && Amiga == TModAmiga::kOff && StereoPercent == 100;
  }
  friend constexpr bool operator==(const TModSoundOptions&, const TModSoundOptions&) = default;
};

// The engine's own default: the intro's sound, byte for byte.
inline constexpr TModSoundOptions kModIntroSound{};

// For listening (the minimod program's defaults). The A1200's output as the
// ProTracker clones play it, with pt2-clone's 20% stereo separation: hard
// left and right on headphones is the most common complaint about these
// songs. Cubic interpolation when the Amiga model is switched off. The gain
// (+7 dB: the mix divides each channel by the channel count, so a voice
// alone is quiet, and the narrowed stereo costs about 3 dB) brings a four-channel song to within a decibel of
// openmpt123's level; what then passes full scale is clipped.
inline constexpr TModSoundOptions kModListenerSound{TModInterpolation::kCubic, TModAmiga::kA1200, 20, 146'717};

}  // namespace quelm

// quelm --capture: the intro rendered offline, with no window and no sound
// device, into a video file and its sound. Ticks come at a fixed rate on a
// virtual clock; the same form, scene and frame tick run as on screen, and a
// tick observer takes each finished frame before its flip.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "app/options.h"
#include "platform/clock.h"
#include "base/audio_format.h"

namespace quelm {

inline constexpr std::int64_t kCaptureSampleRate = kIntroSampleRate;

// The sound frame at which tick `tick` (counted from 1) ends, at `hz` ticks a
// second: tick n covers frames [SoundFrameAtTickEnd(n - 1), SoundFrameAtTickEnd(n)).
constexpr std::int64_t SoundFrameAtTickEnd(std::int64_t tick, int hz) { return tick * kCaptureSampleRate / hz; }

// Runs the capture that `options.capture` names. `wall` times the progress
// bar only; `progress` is where the bar goes (null: none); `path_list` is
// where ffmpeg is looked for. The process exit code; errors go to stderr.
int RunCapture(const Options& options, platform::Clock& wall, std::FILE* progress, std::string_view path_list);

class CaptureOutput;
// The same into an output already open (options.capture is not looked at).
int Capture(const Options& options, CaptureOutput& output, platform::Clock& wall, std::FILE* progress);

}  // namespace quelm

// minimod info and minimod render: the song described and rendered through
// libminimod's C interface alone, as any program that embeds it would
// (cmake/CheckLayers.cmake keeps the engine's C++ headers out of them).
// Bad input throws Failure (command_options.h).
#pragma once

#include <cstdint>
#include <string>

#include "base/audio_format.h"
#include "player/command_options.h"

namespace quelm::minimod {

// Prints the loaded song as one JSON object on stdout; 0.
int RunInfo(const std::string& path, const SongOptions& options);

// What render writes: the WAV file at `outPath` ("-" for stdout) and its format.
struct RenderOutput {
  std::string path;
  std::int64_t rate = kIntroSampleRate;
  bool mono = false;
  bool eightBit = false;
  // 1: everything in one thread; 2: the file written, and the engine's
  // blocks finished, on threads of their own beside the mixing.
  int threads = 2;
};

// --threads' default: 2 where the machine runs two threads at once, else 1.
int DefaultRenderThreads();

// Renders the song into a WAV file; 0.
int RunRender(const std::string& path, const RenderOutput& out, const SpanOptions& span, const SongOptions& options);

}  // namespace quelm::minimod

// The quelm program's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/keys.h"

namespace quelm {

struct ScriptedKey {
  std::int64_t tick = 0;  // delivered just before this drawing tick
  platform::KeyEvent key{};
};

struct TickRange {
  std::int64_t first = 0, last = 0;
};

struct Options {
  bool window = false;
  bool headless = false;
  bool fullscreen_desktop = false;
  std::optional<std::int64_t> ticks;
  std::vector<ScriptedKey> keys;
  std::string dump_dir;
  std::vector<TickRange> dump_at;
  int hz = platform::kDefaultTickRate;
  std::optional<std::int64_t> hold;  // test aid: stop ticking after this drawing tick
  std::string capture;               // render offline into this .y4m (with .wav beside it) or .mp4
};

enum class ParseOutcome { kRun, kHelp, kError };

// Fills `options` from the command line. kHelp: `message` is the help text
// (or, for --version, the version line), for stdout;
// kError: `message` is a one-line error.
ParseOutcome ParseOptions(int argc, const char* const* argv, Options& options, std::string& message);

// What --capture makes, by the file name's extension (any case).
enum class CaptureKind { kY4m, kMp4, kUnknown };
CaptureKind CaptureKindOf(std::string_view path);

// Pieces of the parser, exposed for tests. False with `error` set on bad input.
bool ParseKeyList(const std::string& text, std::vector<ScriptedKey>& out, std::string& error);
bool ParseTickList(const std::string& text, std::vector<TickRange>& out, std::string& error);

}  // namespace quelm

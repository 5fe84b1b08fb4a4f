/*
 * Reads the program's arguments into an Options, with CLI11 for the option syntax and its own
 * parsers for most of the values. Numbers and lists are first taken as plain text and converted
 * only after CLI11 has accepted the whole line, so a bad value is reported in this program's
 * words. The list parsers split at commas and share one strict tick parser. The capture rules come
 * last, since they look at options the earlier steps have filled in.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>

namespace quelm {
namespace {

// Accepts a whole number of 1 or more with nothing around it: from_chars skips no blanks and takes
// no plus sign, and the test of ptr refuses a tail, as in 12x. out may already be written when the
// result is false (the text 0 leaves 0 there), so it counts only on success.
bool ParseTick(std::string_view text, std::int64_t& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && out >= 1;
}

// Empty pieces are kept: a,,b gives three parts and an empty text gives one, so the list parsers
// refuse a stray comma instead of passing over it. The parts are views into text and are valid
// only as long as it is.
std::vector<std::string_view> SplitCommas(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

bool KeyByName(std::string_view name, platform::KeyEvent& key) {
  struct Named {
    std::string_view name;
    std::uint16_t code;
    platform::ShiftState shift;
  };
  static constexpr Named kKeys[] = {
      {"esc", platform::kVkEscape, 0},   {"space", platform::kVkSpace, 0},
      {"enter", platform::kVkReturn, 0}, {"alt+enter", platform::kVkReturn, platform::kAlt},
      {"f1", platform::kVkF1, 0},        {"f2", platform::kVkF2, 0},
      {"f3", platform::kVkF3, 0},        {"f4", platform::kVkF4, 0},
  };
  for (const Named& k : kKeys) {
    if (k.name == name) {
      key = {k.code, k.shift, false};
      return true;
    }
  }
  return false;
}

// Only text is lowered, letter by letter, so the suffix must be given in lower case: OUT.MP4 ends
// with .mp4, but no text matches a suffix of .MP4.
bool EndsWith(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[text.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// The intro runs until Esc: a capture must know where it ends.
bool CheckCapture(const Options& options, std::string& message) {
  if (CaptureKindOf(options.capture) == CaptureKind::kUnknown) {
    message = "--capture: '" + options.capture + "' must end in .y4m (the sound goes beside it as .wav) or .mp4";
    return false;
  }
  const bool esc = std::any_of(options.keys.begin(), options.keys.end(),
                               [](const ScriptedKey& k) { return k.key.key == platform::kVkEscape; });
  if (options.window || options.fullscreen_desktop || options.hold) {
    message = "--capture draws no window: it takes none of --window, --fullscreen, --hold";
    return false;
  }
  if (!options.ticks && !esc) {
    message = "--capture needs --ticks N, or an esc in --keys to capture up to the end of the closing sequence";
    return false;
  }
  return true;
}

}  // namespace

CaptureKind CaptureKindOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() > 4 && EndsWith(name, ".y4m")) return CaptureKind::kY4m;
  if (name.size() > 4 && EndsWith(name, ".mp4")) return CaptureKind::kMp4;
  return CaptureKind::kUnknown;
}

bool ParseKeyList(const std::string& text, std::vector<ScriptedKey>& out, std::string& error) {
  for (std::string_view item : SplitCommas(text)) {
    const std::size_t colon = item.find(':');
    ScriptedKey k;
    // 120:esc splits at the colon into tick 120 and key esc. An entry is appended only when both
    // halves parse, but those before a bad one stay in out.
    if (colon == std::string_view::npos || !ParseTick(item.substr(0, colon), k.tick) ||
        !KeyByName(item.substr(colon + 1), k.key)) {
      error = "--keys: bad entry '" + std::string(item) +
              "' (want TICK:KEY, TICK from 1, KEY one of esc, space, alt+enter, enter, f1, f2, f3, f4)";
      return false;
    }
    out.push_back(k);
  }
  return true;
}

bool ParseTickList(const std::string& text, std::vector<TickRange>& out, std::string& error) {
  for (std::string_view item : SplitCommas(text)) {
    TickRange r;
    const std::size_t dash = item.find('-');
    bool ok;
    if (dash == std::string_view::npos) {
      ok = ParseTick(item, r.first);
      r.last = r.first;
    } else {
      // Both ends must parse and be in order: 10-20 is taken, 20-10 is not, and -5 fails because
      // the text before its dash is empty.
      ok = ParseTick(item.substr(0, dash), r.first) && ParseTick(item.substr(dash + 1), r.last) && r.first <= r.last;
    }
    if (!ok) {
      error = "--at: bad entry '" + std::string(item) + "' (want ticks from 1 and ranges a-b, comma-separated)";
      return false;
    }
    out.push_back(r);
  }
  return true;
}

ParseOutcome ParseOptions(int argc, const char* const* argv, Options& options, std::string& message) {
  CLI::App app{"Quelm: a real-time demo-scene intro with its own module player.", "quelm"};
  app.get_formatter()->column_width(24);
  std::string keys, at, fullscreen, ticks, hz, hold;
  app.add_flag("--window", options.window, "start in a 1024 x 768 window instead of full screen");
  app.add_flag("--headless", options.headless, "no window, no sound: frames in memory, ticks as fast as they go");
  auto* fullscreen_opt =
      app.add_option("--fullscreen", fullscreen, "=desktop: full screen over the desktop, frame scaled to fit")
          ->type_name("MODE")
          ->check(CLI::IsMember({"desktop"}));
  auto* ticks_opt = app.add_option("--ticks", ticks, "end (exit code 0) after N drawing ticks")->type_name("N");
  auto* keys_opt = app.add_option("--keys", keys,
                                  "keys pressed just before drawing tick TICK: TICK:KEY,... with KEY one of "
                                  "esc, space, alt+enter, enter, f1, f2, f3, f4")
                       ->type_name("LIST");
  auto* dump_opt =
      app.add_option("--dump", options.dump_dir, "write the frames of --at as DIR/frame-NNNNNN.png")->type_name("DIR");
  auto* at_opt =
      app.add_option("--at", at, "drawing ticks to dump: numbers and ranges a-b, comma-separated")->type_name("LIST");
  auto* hz_opt = app.add_option("--hz", hz, "ticks per second (default 60)")->type_name("N");
  auto* capture_opt =
      app.add_option("--capture", options.capture,
                     "render offline, no window, no sound device: OUT.y4m (with OUT.wav beside it) or OUT.mp4 "
                     "(through ffmpeg); ends after --ticks N or with the closing sequence of an esc in --keys")
          ->type_name("OUT");
  app.set_version_flag("--version", std::string("quelm ") + QUELM_VERSION, "print the version and exit");
  // A test aid, not listed: stop ticking after drawing tick N and keep showing that frame.
  auto* hold_opt = app.add_option("--hold", hold)->group("");
  // Each needs the other: a directory without ticks would get no frames, and ticks without a
  // directory would have nowhere to go.
  dump_opt->needs(at_opt);
  at_opt->needs(dump_opt);
  // CLI11 reports help and version requests as exceptions derived from ParseError, so their
  // handlers must stand before the general one, or both would end as errors.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    message = app.help();
    return ParseOutcome::kHelp;
  } catch (const CLI::CallForVersion& e) {
    message = std::string(e.what()) + "\n";
    return ParseOutcome::kHelp;
  } catch (const CLI::ParseError& e) {
    message = e.what();
    return ParseOutcome::kError;
  }
  // Checks one option's text against 1 to max; opt is there only to name the option in the
  // message.
  auto number = [&message](const CLI::Option* opt, const std::string& text, std::int64_t max, std::int64_t& out) {
    if (ParseTick(text, out) && out <= max) return true;
    message = opt->get_name() + ": '" + text + "' is not a whole number from 1 to " + std::to_string(max);
    return false;
  };
  constexpr std::int64_t kMaxTicks = 1'000'000'000'000;
  std::int64_t value = 0;
  // IsMember lets only desktop through, so it is enough to ask whether the option was given.
  if (*fullscreen_opt) options.fullscreen_desktop = true;
  if (*ticks_opt) {
    if (!number(ticks_opt, ticks, kMaxTicks, value)) return ParseOutcome::kError;
    options.ticks = value;
  }
  if (*hold_opt) {
    if (!number(hold_opt, hold, kMaxTicks, value)) return ParseOutcome::kError;
    options.hold = value;
  }
  if (*hz_opt) {
    if (!number(hz_opt, hz, 1000, value)) return ParseOutcome::kError;
    // The limit of 1000 keeps this narrowing to int lossless.
    options.hz = static_cast<int>(value);
  }
  if (*keys_opt && !ParseKeyList(keys, options.keys, message)) return ParseOutcome::kError;
  if (*at_opt && !ParseTickList(at, options.dump_at, message)) return ParseOutcome::kError;
  // Must follow the steps above: it looks for an esc in options.keys and a limit in options.ticks,
  // which they fill.
  if (*capture_opt && !CheckCapture(options, message)) return ParseOutcome::kError;
  return ParseOutcome::kRun;
}

}  // namespace quelm

/*
 * Carries out the scripted part of a run from two calls around each drawing tick: due keys go to
 * the form before it, and the finished frame is then dumped, held or taken as the last. The form,
 * loop and options are held by reference and must outlive this object; the keys are a sorted copy.
 */
#include "app/scripted_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/png_io.h"

namespace quelm {

ScriptedRun::ScriptedRun(TMainForm& form, IntroLoop& loop, const Options& options)
    : form_(form), loop_(loop), options_(options), keys_(options.keys) {
  // Stable, so keys given for the same tick are pressed in the order they were listed.
  std::stable_sort(keys_.begin(), keys_.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.tick < b.tick; });
}

std::string ScriptedRun::FrameFileName(std::int64_t tick) {
  // Six digits are a minimum, not a limit: tick 1234567 gives frame-1234567.png.
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(tick));
  return name;
}

void ScriptedRun::BeforeDrawingTick(std::int64_t tick) {
  // Keys of ticks that never came (a mode that could not draw) still go in, late rather than never.
  while (next_key_ < keys_.size() && keys_[next_key_].tick <= tick && !form_.Closed()) {
    form_.FormKeyDown(keys_[next_key_].key.key, keys_[next_key_].key.shift);
    ++next_key_;
  }
}

bool ScriptedRun::DumpWanted(std::int64_t tick) const {
  if (options_.dump_dir.empty()) return false;
  return std::any_of(options_.dump_at.begin(), options_.dump_at.end(),
                     [tick](const TickRange& r) { return tick >= r.first && tick <= r.last; });
}

void ScriptedRun::FrameReady(std::int64_t tick, const platform::Surface& frame) {
  if (DumpWanted(tick)) {
    std::error_code ec;
    // Tried once per run; a failure here is not examined but shows up when the write below fails.
    if (!dump_dir_made_) std::filesystem::create_directories(options_.dump_dir, ec);
    dump_dir_made_ = true;
    const std::string path = (std::filesystem::path(options_.dump_dir) / FrameFileName(tick)).string();
    if (!WritePngFromBgrx(path, frame.Row(0), frame.Width(), frame.Height(), frame.Pitch())) {
      std::fprintf(stderr, "quelm: cannot write %s\n", path.c_str());
      form_.Close(1);
    }
  }
  if (options_.hold && tick == *options_.hold) {
    loop_.Hold();
    std::printf("holding frame %lld\n", static_cast<long long>(tick));
    std::fflush(stdout);
  }
  if (options_.ticks && tick >= *options_.ticks) form_.Close(0);
}

}  // namespace quelm

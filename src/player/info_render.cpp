#include "player/info_render.h"

#include <minimod/minimod.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_device.h"
#include "player/render_target.h"
#include "player/write_behind.h"

namespace {

struct SongCloser {
  void operator()(minimod* m) const { minimod_close(m); }
};
using Song = std::unique_ptr<minimod, SongCloser>;

}  // namespace

namespace quelm::minimod {
namespace {

// A setting the options have already checked; anything else is the library's fault.
void Check(int result) {
  if (result != MINIMOD_OK) throw Failure{minimod_error_string(result)};
}

// The song under the replay rules and loading mode of `options`; what a
// forgiving load passed over goes to stderr, one line each.
Song Open(const std::string& path, const std::vector<std::uint8_t>& bytes, int rate, unsigned flags,
          const SongOptions& options) {
  if (options.strict) flags |= MINIMOD_OPEN_STRICT;
  // An empty file goes to the loader too, for its reason: the library refuses NULL as "no data".
  const void* data = bytes.empty() ? static_cast<const void*>("") : bytes.data();
  char why[1024];
  Song song(minimod_open_ex(data, bytes.size(), rate, flags, why, sizeof why));
  if (!song) throw Failure{path + ": not loaded: " + why};
  // Each change of the rules measures the song again: only when asked.
  if (options.replay != minimod_replay(song.get())) Check(minimod_set_replay(song.get(), options.replay.c_str()));
  for (int i = 0; const char* warning = minimod_warning(song.get(), i); ++i)
    std::cerr << "minimod: " << warning << '\n';
  return song;
}

void SetSound(::minimod* m, const SongOptions& o) {
  Check(minimod_set_param(m, MINIMOD_PARAM_INTERPOLATION,
                          o.interpolation == "none"     ? MINIMOD_INTERPOLATION_NONE
                          : o.interpolation == "linear" ? MINIMOD_INTERPOLATION_LINEAR
                                                        : MINIMOD_INTERPOLATION_CUBIC));
  Check(minimod_set_param(m, MINIMOD_PARAM_AMIGA_MODEL,
                          o.amiga == "off"    ? MINIMOD_AMIGA_OFF
                          : o.amiga == "a500" ? MINIMOD_AMIGA_A500
                                              : MINIMOD_AMIGA_A1200));
  if (o.stereo) Check(minimod_set_param(m, MINIMOD_PARAM_STEREO_SEPARATION, *o.stereo));
  if (o.gainDb) Check(minimod_set_param(m, MINIMOD_PARAM_GAIN_FACTOR, GainFactor(*o.gainDb)));
}

// Whether the library mixes `m` by its plain route: no interpolation, no
// Amiga model, hard stereo and unity gain.
bool PlainSound(const ::minimod* m) {
  const auto is = [m](minimod_param param, int want) {
    int value = 0;
    return minimod_get_param(m, param, &value) == MINIMOD_OK && value == want;
  };
  return is(MINIMOD_PARAM_AMIGA_MODEL, MINIMOD_AMIGA_OFF) &&
         is(MINIMOD_PARAM_INTERPOLATION, MINIMOD_INTERPOLATION_NONE) && is(MINIMOD_PARAM_STEREO_SEPARATION, 100) &&
         is(MINIMOD_PARAM_GAIN_FACTOR, MINIMOD_UNITY_GAIN_FACTOR);
}

class ProgressBar {
 public:
  explicit ProgressBar(std::uint64_t total) : total_(total), shown_(IsTerminal(STDERR_FILENO)) {}
  void Update(std::uint64_t done) {
    if (!shown_ || total_ == 0) return;
    const int percent = static_cast<int>(done * 100 / total_);
    if (percent == last_) return;
    last_ = percent;
    const int filled = percent * 40 / 100;
    std::fprintf(stderr, "\rrendering [%s%s] %3d%%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(40 - filled), '.').c_str(), percent);
    std::fflush(stderr);
  }
  void Finish() {
    if (shown_ && last_ >= 0) std::fputc('\n', stderr);
  }

 private:
  std::uint64_t total_;
  bool shown_;
  int last_ = -1;
};

std::string RateOutside(std::int64_t rate) {
  return "sample rate " + std::to_string(rate) + " Hz is outside " + std::to_string(MINIMOD_MIN_SAMPLE_RATE) + ".." +
         std::to_string(MINIMOD_MAX_SAMPLE_RATE) + " Hz";
}

}  // namespace

int RunInfo(const std::string& path, const SongOptions& options) {
  constexpr int kRate = static_cast<int>(kIntroSampleRate);
  const Song song = Open(path, ReadModuleFile(path), kRate, 0, options);
  ::minimod* m = song.get();
  nlohmann::ordered_json j;
  j["loaded"] = true;
  j["title"] = minimod_title(m);
  j["channels"] = minimod_channels(m);
  j["samples"] = minimod_samples(m);
  j["patterns"] = minimod_patterns(m);
  j["song_length"] = minimod_orders(m);
  j["restart"] = minimod_restart_order(m);
  std::vector<int> orders;
  for (int o = 0, pattern; (pattern = minimod_order_pattern(m, o)) >= 0; ++o) orders.push_back(pattern);
  j["orders"] = orders;
  auto panning = nlohmann::ordered_json::array();
  for (int c = 1; c <= minimod_channels(m); ++c) panning.push_back(minimod_channel_panning(m, c));
  j["default_panning"] = panning;
  auto samples = nlohmann::ordered_json::array();
  for (int i = 1; i <= minimod_samples(m); ++i) {
    minimod_sample_info s{};
    Check(minimod_get_sample_info(m, i, &s));
    samples.push_back({{"number", i},
                       {"name", minimod_sample_name(m, i)},
                       {"length", s.length},
                       {"loop_start", s.loop_start},
                       {"loop_length", s.loop_length},
                       {"loop_end", s.loop_end},
                       {"looped", s.looped != 0},
                       {"finetune", s.finetune},
                       {"volume", s.volume}});
  }
  j["sample_info"] = samples;
  // What minimod adds for its users: the format, the replay rules and the
  // song's length under them, and what loading passed over.
  j["format"] = minimod_format(m);
  j["signature"] = minimod_signature(m);
  j["tracker"] = minimod_tracker(m);
  j["replay"] = options.replay;
  // In hundredths of a second, from the frame count (exact) rather than the seconds.
  j["duration_seconds"] = std::round(static_cast<double>(minimod_total_frames(m)) / (kRate / 100.0)) / 100.0;
  j["duration_complete"] = minimod_song_ends(m) != 0;  // false: no repeat within an hour
  auto warnings = nlohmann::ordered_json::array();
  for (int i = 0; const char* warning = minimod_warning(m, i); ++i) warnings.push_back(warning);
  j["warnings"] = warnings;
  std::cout << j.dump(2) << '\n';
  return 0;
}

int DefaultRenderThreads() { return kCanThread && std::thread::hardware_concurrency() > 1 ? 2 : 1; }

// The WAV header's sizes are known before the first sample (the length is
// fixed, the song's end worked out in advance), so the file is written in
// one pass, in order: pipes and devices work as well as files (see RenderTarget).
int RunRender(const std::string& path, const RenderOutput& out, const SpanOptions& span, const SongOptions& options) {
  if (span.seconds && (!std::isfinite(*span.seconds) || *span.seconds < 0))
    throw Failure{"--seconds must be a number of seconds, 0 or more"};
  if (out.rate < MINIMOD_MIN_SAMPLE_RATE || out.rate > MINIMOD_MAX_SAMPLE_RATE) throw Failure{RateOutside(out.rate)};
  const auto rate = static_cast<int>(out.rate);
  const unsigned flags =
      (out.mono ? unsigned{MINIMOD_OPEN_MONO} : 0u) | (out.eightBit ? unsigned{MINIMOD_OPEN_8BIT} : 0u);
  const Song song = Open(path, ReadModuleFile(path), rate, flags, options);
  ::minimod* m = song.get();
  SetSound(m, options);
  // The engine finishes each block on the second thread while it mixes the next.
  Check(minimod_set_param(m, MINIMOD_PARAM_RENDER_THREADS, out.threads > 1 ? 1 : 0));
  if (span.start != 0) {
    const int result = minimod_set_param(m, MINIMOD_PARAM_START_ORDER, span.start);
    if (result == MINIMOD_ERROR_RANGE)
      throw Failure{"--start " + std::to_string(span.start) + " is past the song's last order position (" +
                    std::to_string(minimod_orders(m) - 1) + ")"};
    Check(result);
  }
  double frameCount = 0;
  if (span.seconds) {
    // A fixed length plays on past the song's end.
    Check(minimod_set_param(m, MINIMOD_PARAM_REPEAT_COUNT, -1));
    frameCount = std::floor(*span.seconds * rate);
  } else {
    Check(minimod_set_param(m, MINIMOD_PARAM_REPEAT_COUNT, static_cast<int>(span.loops) - 1));
    if (minimod_song_ends(m) == 0) WarnNoSongEnd(path);
    const std::int64_t total = minimod_total_frames(m);
    frameCount = total < 0 ? HUGE_VAL : static_cast<double>(total);
  }
  const auto frameBytes = static_cast<std::uint32_t>(minimod_frame_bytes(m));
  if (frameCount * frameBytes > 0xFFFF'FFFFu - 36)
    throw Failure{span.seconds ? "--seconds too long for a WAV file" : "the song is too long for a WAV file"};
  const auto frames = static_cast<std::uint64_t>(frameCount);
  const auto dataBytes = static_cast<std::uint32_t>(frames * frameBytes);

  InstallRenderSignalCleanup();
  RenderTarget target(out.path, path);
  if (!target.IsOpen()) throw Failure{out.path + ": " + target.Error()};
  const AudioFormat format{static_cast<std::uint32_t>(rate), static_cast<std::uint16_t>(out.mono ? 1 : 2),
                           static_cast<std::uint16_t>(out.eightBit ? 8 : 16)};
  bool ok = target.Write(audio::WavHeader(format, dataBytes));
  // Rendered in batches, few calls; the writes overlap the next batch's
  // rendering. Where the mixing is cheap (the plain route), the system's copy
  // of the batches into the file bounds the render: 128 KiB at 16-bit
  // stereo, still in the cache when it is copied. Elsewhere the mixing bounds
  // it: 256 KiB, half as many hand-overs between the threads per call (the
  // block rendered ahead, the writer woken). Each about 5% faster than the
  // other size there; 512 KiB gained nothing more.
  const std::uint64_t batchFrames = PlainSound(m) ? 32768 : 65536;
  WriteBehind writer(target, batchFrames * frameBytes, out.threads > 1);
  ProgressBar progress(frames);
  for (std::uint64_t done = 0; done < frames && ok;) {
    const std::size_t want = std::min(frames - done, batchFrames);
    const std::span<std::uint8_t> batch = writer.Next();
    // The library ends the song exactly where `frames` does (or never, for --seconds).
    if (minimod_render_raw(m, batch.data(), want) != want) throw Failure{path + ": the song ended early"};
    ok = writer.Submit(want * frameBytes);
    done += want;
    progress.Update(done);
  }
  ok = writer.Drain() && ok;
  progress.Finish();
  if (!ok || !target.Finish()) throw Failure{out.path + ": " + target.Error()};
  return 0;
}

}  // namespace quelm::minimod

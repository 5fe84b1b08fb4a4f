// minimod: the module player on the command line.
//   minimod info FILE                    the loaded song as one JSON object
//   minimod render FILE -o OUT.wav ...   the song rendered into a WAV file (-o - for stdout)
//   minimod play FILE...                 the songs played once each on the default audio output
//   minimod --version
// Bad input of any kind: a one-line message on stderr and exit code 2.
// Ctrl-C, SIGTERM and SIGHUP end render and play with exit code 128 + the signal.
// Only play loads the audio device's library (SDL2); info and render never do.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "audio/audio_device.h"
#include "engine/latin1.h"
#include "engine/minimod.h"
#include "player/player_screen.h"
#include "player/render_target.h"
#include "engine/song_timeline.h"
#include "player/stream.h"

namespace {

using quelm::Latin1ToUtf8;
using quelm::TMiniMOD;

constexpr int kBadInput = 2;
// Larger than any image the loader can accept (about 5.1 MB).
constexpr std::uintmax_t kMaxModuleBytes = 16u << 20;

struct Failure {
  std::string message;
};

std::vector<std::uint8_t> ReadModuleFile(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) throw Failure{path + ": cannot read: no such file"};
  if (std::filesystem::is_directory(status)) throw Failure{path + ": cannot read: is a directory"};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{path + ": cannot read: permission denied or not a regular file"};
  std::vector<std::uint8_t> bytes;
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    if (bytes.size() > kMaxModuleBytes) throw Failure{path + ": too large to be a module"};
  }
  if (in.bad()) throw Failure{path + ": read error"};
  return bytes;
}

// --- Replay profile and loading mode (info, render, play) ---
struct SongOptions {
  std::string replay = "auto";
  bool strict = false;
  // Render and play only: the listener's sound unless options say otherwise.
  std::optional<double> gainDb;
  std::string interpolation = "cubic";
  std::string amiga = "a1200";
  int stereo = quelm::kModListenerSound.StereoPercent;
};

// The mix divides each channel's share by the song's channel count, so that
// all of them at full volume together reach full scale and nothing clips; one
// voice alone is then quiet. --gain lifts the output, clipping what then goes
// past full scale.
constexpr double kMinGainDb = -60;
constexpr double kMaxGainDb = 24;

void AddGainOption(CLI::App* command, SongOptions& o) {
  command
      ->add_option("--gain", o.gainDb,
                   "Amplify the mix by DB decibels (-60 to 24, default 7: a four-channel song about as loud as "
                   "other players make it; what goes past full scale is clipped)")
      ->option_text("DB")
      ->check(CLI::Range(kMinGainDb, kMaxGainDb));
  command
      ->add_option("--interpolation", o.interpolation,
                   "Resampling with --amiga off: none (the intro's), linear or cubic (default)")
      ->check(CLI::IsMember({"none", "linear", "cubic"}));
  command
      ->add_option("--amiga", o.amiga,
                   "The Amiga's output: a1200 (default), a500 (its 4.4 kHz low-pass) or off (use --interpolation)")
      ->check(CLI::IsMember({"off", "a500", "a1200"}));
  command->add_option("--stereo", o.stereo, "Stereo width in percent: 0 mono, 100 hard left and right (default 20)")
      ->option_text("PERCENT")
      ->check(CLI::Range(0, 100));
}

std::int32_t GainFactor(double db) {
  return static_cast<std::int32_t>(std::lround(quelm::kModUnityGain * std::pow(10.0, db / 20)));
}

void AddSongOptions(CLI::App* command, SongOptions& o) {
  command
      ->add_option(
          "--replay", o.replay,
          "Replay rules: auto (the default: those of the tracker that made the file), protracker "
          "(ProTracker 2.3), ultimate (Ultimate Soundtracker), soundtracker (the later Soundtrackers), octalyser, "
          "digitaltracker or intro (the intro's own)")
      ->check(CLI::IsMember([] {
        std::vector<std::string> names;
        for (const auto& r : quelm::kModReplayNames) names.emplace_back(r.Name);
        return names;
      }()));
  command->add_flag("--strict", o.strict,
                    "Load as the intro does: its signatures only and the exact layout (no trailing bytes, no missing "
                    "sample data)");
}

quelm::TModSoundOptions SoundOf(const SongOptions& o) {
  using quelm::TModAmiga;
  using quelm::TModInterpolation;
  quelm::TModSoundOptions sound = quelm::kModListenerSound;
  sound.Interpolation = o.interpolation == "none"     ? TModInterpolation::kNone
                        : o.interpolation == "linear" ? TModInterpolation::kLinear
                                                      : TModInterpolation::kCubic;
  sound.Amiga = o.amiga == "off" ? TModAmiga::kOff : o.amiga == "a500" ? TModAmiga::kA500 : TModAmiga::kA1200;
  sound.StereoPercent = static_cast<std::uint8_t>(o.stereo);
  if (o.gainDb) sound.Gain = GainFactor(*o.gainDb);
  return sound;
}

void Configure(TMiniMOD& m, const SongOptions& o) {
  for (const auto& r : quelm::kModReplayNames)
    if (r.Name == o.replay) m.Replay = r.Replay;
  m.StrictLoad = o.strict;
  m.SetSoundOptions(SoundOf(o));
}

// What a forgiving load passed over, one line each.
std::vector<std::string> LoadWarnings(const TMiniMOD& m) {
  std::vector<std::string> out;
  if (m.TrailingBytes != 0)
    out.push_back(std::to_string(m.TrailingBytes) + (m.TrailingBytes == 1 ? " trailing byte" : " trailing bytes") +
                  " ignored");
  if (m.MissingSampleBytes != 0)
    out.push_back(std::to_string(m.MissingSampleBytes) + " bytes of sample data missing, played as silence");
  return out;
}

void LoadInto(TMiniMOD& m, const std::string& path, const std::vector<std::uint8_t>& bytes, const SongOptions& o) {
  Configure(m, o);
  if (!m.LoadModule(bytes)) throw Failure{path + ": not loaded: " + m.DescribeRefusal()};
}

std::unique_ptr<TMiniMOD> LoadPlayer(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                     std::uint32_t rate, bool stereo, bool bits16, const SongOptions& options) {
  auto player = std::make_unique<TMiniMOD>();
  if (!player->SetFormat(rate, stereo, bits16))
    throw Failure{"sample rate " + std::to_string(rate) + " Hz is outside " + std::to_string(quelm::kModMinSampleRate) +
                  ".." + std::to_string(quelm::kModMaxSampleRate) + " Hz"};
  LoadInto(*player, path, bytes, options);
  for (const std::string& w : LoadWarnings(*player)) std::cerr << "minimod: " << w << '\n';
  return player;
}

// How far ahead the song's end is looked for: a song that does not come back
// to a row it has played within this much is played for this long.
constexpr std::uint64_t kLookAheadSeconds = 3600;

int RunInfo(const std::string& path, const SongOptions& options) {
  const quelm::AudioFormat f = quelm::kIntroAudioFormat;
  const std::vector<std::uint8_t> bytes = ReadModuleFile(path);
  const auto player = LoadPlayer(path, bytes, f.sample_rate, f.Stereo(), f.Bits16(), options);
  const TMiniMOD& m = *player;
  nlohmann::ordered_json j;
  j["loaded"] = m.Loaded != 0;
  j["title"] = Latin1ToUtf8(m.Title.View());
  j["channels"] = m.ChannelCount;
  j["samples"] = m.SampleCount;
  j["patterns"] = m.PatternCount;
  j["song_length"] = m.SongLength;
  j["restart"] = m.RestartPosition;
  j["orders"] = std::vector<std::uint8_t>(m.Orders.begin(), m.Orders.begin() + std::min<int>(m.SongLength, 128));
  auto panning = nlohmann::ordered_json::array();
  for (int c = 1; c <= m.ChannelCount; ++c) panning.push_back(m.Channels[static_cast<std::size_t>(c)].DefaultPanning);
  j["default_panning"] = panning;
  auto samples = nlohmann::ordered_json::array();
  for (std::size_t i = 1; i <= m.SampleCount; ++i) {
    const quelm::TModSample& s = m.Samples[i];
    const auto& header = m.SampleHeaders[i];
    const auto nameEnd = std::find(header.begin(), header.begin() + 22, 0);
    samples.push_back({{"number", s.Number},
                       {"name", Latin1ToUtf8(std::string(header.begin(), nameEnd))},
                       {"length", s.Length},
                       {"loop_start", s.LoopStart},
                       {"loop_length", s.LoopLength},
                       {"loop_end", s.LoopEnd},
                       {"looped", s.Looped != 0},
                       {"finetune", static_cast<int>(s.Finetune & 15) - ((s.Finetune & 8) != 0 ? 16 : 0)},
                       {"volume", m.SampleHeaders[i][25]}});
  }
  j["sample_info"] = samples;
  // What minimod adds for its users: the format, the replay profile and the
  // song's length under it, and what loading passed over.
  j["format"] = m.DescribeFormat();
  j["signature"] =
      m.SampleCount == 15 ? "" : Latin1ToUtf8(std::string(m.Header.begin() + 1080, m.Header.begin() + 1084));
  j["tracker"] = std::string(quelm::TrackerName(m.Tracker));
  j["replay"] = options.replay;
  const auto timeline = quelm::SongTimeline(bytes, 44'100, 44'100u * kLookAheadSeconds, m.Replay, m.StrictLoad);
  j["duration_seconds"] = std::round(static_cast<double>(timeline.EndFrame) / 441.0) / 100.0;
  j["duration_complete"] = timeline.Complete;  // false: no repeat within an hour
  j["warnings"] = LoadWarnings(m);
  std::cout << j.dump(2) << '\n';
  return 0;
}

class ProgressBar {
 public:
  explicit ProgressBar(std::uint64_t total) : total_(total), shown_(isatty(STDERR_FILENO) != 0) {}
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

// How much of the song: from which order position, and how many passes.
struct SpanOptions {
  std::optional<double> seconds;  // render only: a fixed length instead of the song's
  std::uint32_t loops = 1;
  int start = 0;
};

void AddSpanOptions(CLI::App* command, SpanOptions& o) {
  command->add_option("--loops", o.loops, "Play the song N times (default 1)")
      ->option_text("N")
      ->check(CLI::Range(1, 1000));
  command->add_option("--start", o.start, "Start at order position ORDER (default 0)")
      ->option_text("ORDER")
      ->check(CLI::Range(0, 127));
}

quelm::TModTimeline Timeline(const std::string& path, const std::vector<std::uint8_t>& bytes, const TMiniMOD& m,
                             std::uint32_t rate, const SpanOptions& span) {
  auto timeline = quelm::SongTimeline(bytes, rate, std::uint64_t{rate} * kLookAheadSeconds, m.Replay, m.StrictLoad,
                                      static_cast<std::uint8_t>(span.start));
  if (!timeline.Complete)
    std::cerr << "minimod: " << path << " does not come back to a row it has played within an hour: playing "
              << kLookAheadSeconds / 60 << " minutes of it\n";
  return timeline;
}

// The WAV header's sizes are known before the first sample (the length is
// fixed, the song's end worked out in advance), so the file is written in
// one pass, in order: pipes and devices work as well as files (see RenderTarget).
int RunRender(const std::string& path, const std::string& outPath, const SpanOptions& span, std::int64_t rate,
              bool mono, bool eightBit, const SongOptions& options) {
  if (span.seconds && (!std::isfinite(*span.seconds) || *span.seconds < 0))
    throw Failure{"--seconds must be a number of seconds, 0 or more"};
  if (rate < quelm::kModMinSampleRate || rate > quelm::kModMaxSampleRate)
    throw Failure{"sample rate " + std::to_string(rate) + " Hz is outside " + std::to_string(quelm::kModMinSampleRate) +
                  ".." + std::to_string(quelm::kModMaxSampleRate) + " Hz"};
  const auto sampleRate = static_cast<std::uint32_t>(rate);
  const std::vector<std::uint8_t> bytes = ReadModuleFile(path);
  const auto player = LoadPlayer(path, bytes, sampleRate, !mono, !eightBit, options);
  const std::uint32_t frameBytes = player->BufferBytes / quelm::kModBufferFrames;
  if (!player->StartAt(static_cast<std::uint8_t>(span.start)))
    throw Failure{"--start " + std::to_string(span.start) + " is past the song's last order position (" +
                  std::to_string(player->SongLength - 1) + ")"};
  double frameCount = 0;
  if (span.seconds) {
    frameCount = std::floor(*span.seconds * static_cast<double>(sampleRate));
  } else {
    frameCount = static_cast<double>(quelm::PlayFrames(Timeline(path, bytes, *player, sampleRate, span), span.loops));
  }
  if (frameCount * frameBytes > 0xFFFF'FFFFu - 36)
    throw Failure{span.seconds ? "--seconds too long for a WAV file" : "the song is too long for a WAV file"};
  const auto frames = static_cast<std::uint64_t>(frameCount);
  const auto dataBytes = static_cast<std::uint32_t>(frames * frameBytes);

  quelm::minimod::InstallRenderSignalCleanup();
  quelm::minimod::RenderTarget out(outPath, path);
  if (!out.IsOpen()) throw Failure{outPath + ": " + out.Error()};
  const auto header = quelm::audio::WavHeader(player->OutputFormat(), dataBytes);
  bool ok = out.Write(header);
  player->StartAt(static_cast<std::uint8_t>(span.start));
  // Blocks are rendered into a batch that is written at once: 128 KiB at
  // 16-bit stereo, few calls, and still in the cache when the system copies
  // it (512 KiB batches rendered and wrote about 10% slower).
  constexpr std::uint64_t kBatchBlocks = 4;
  std::vector<std::uint8_t> batch(kBatchBlocks * player->BufferBytes);
  ProgressBar progress(frames);
  for (std::uint64_t done = 0; done < frames && ok;) {
    std::uint64_t batchFrames = 0;
    for (std::uint64_t b = 0; b < kBatchBlocks && done + batchFrames < frames; ++b) {
      player->RenderBuffer(std::span(batch).subspan(b * player->BufferBytes, player->BufferBytes));
      batchFrames += std::min<std::uint64_t>(frames - done - batchFrames, quelm::kModBufferFrames);
    }
    ok = out.Write(std::span(batch).first(batchFrames * frameBytes));
    done += batchFrames;
    progress.Update(done);
  }
  progress.Finish();
  if (!ok || !out.Finish()) throw Failure{outPath + ": " + out.Error()};
  return 0;
}

constexpr int kNoAudio = 1;

// Where in the first pass a frame of the played span falls: later passes
// repeat the stretch after LoopFrame up to EndFrame (EndFrame itself still
// shows the pass's last row).
std::uint64_t SongFrame(const quelm::TModTimeline& timeline, std::uint64_t frame) {
  if (frame <= timeline.EndFrame || !timeline.Complete || timeline.EndFrame <= timeline.LoopFrame) return frame;
  return timeline.LoopFrame + 1 + (frame - timeline.EndFrame - 1) % (timeline.EndFrame - timeline.LoopFrame);
}

std::string PlayStatus(const quelm::TModRowTime& at, unsigned songLength, double seconds) {
  const int tenths = static_cast<int>(seconds * 10);
  char line[80];
  std::snprintf(line, sizeof line, "order %3u/%u  row %2u  %d:%02d.%d", at.Order, songLength, at.Row, tenths / 600,
                tenths / 10 % 60, tenths % 10);
  return line;
}

// One song of the list, ready to play.
struct PlayItem {
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<TMiniMOD> probe;  // loaded as the stream will be: for names and the format
  quelm::TModTimeline timeline;
  std::uint64_t endFrame = 0;
};

PlayItem PreparePlay(const std::string& path, std::uint32_t rate, const SpanOptions& span, const SongOptions& options) {
  PlayItem item;
  item.bytes = ReadModuleFile(path);
  item.probe = std::make_unique<TMiniMOD>();
  LoadInto(*item.probe, path, item.bytes, options);
  for (const std::string& w : LoadWarnings(*item.probe)) std::cerr << "minimod: " << w << '\n';
  if (!item.probe->StartAt(static_cast<std::uint8_t>(span.start)))
    throw Failure{"--start " + std::to_string(span.start) + " is past the song's last order position (" +
                  std::to_string(item.probe->SongLength - 1) + ")"};
  item.timeline = Timeline(path, item.bytes, *item.probe, rate, span);
  item.endFrame = quelm::PlayFrames(item.timeline, span.loops);
  return item;
}

std::vector<std::string> SampleNames(const TMiniMOD& m) {
  std::vector<std::string> names;
  for (std::size_t i = 1; i <= m.SampleCount; ++i) {
    const auto& header = m.SampleHeaders[i];
    std::string name(header.begin(), std::find(header.begin(), header.begin() + 22, 0));
    for (char& c : name)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    names.push_back(Latin1ToUtf8(name));
  }
  return names;
}

// Plays the files one after the other, each once through (until it first
// comes back to a row it has played; --loops times) or until Ctrl-C,
// SIGTERM or SIGHUP. On a terminal, a screen with keys (player_screen.h);
// otherwise a status line of order, row and time. A signal closes the
// device, and puts the terminal back, before the program ends.
int RunPlay(const std::vector<std::string>& paths, const SpanOptions& span, const SongOptions& options) {
  using quelm::minimod::Key;
  constexpr quelm::AudioFormat kFormat = quelm::kIntroAudioFormat;
  constexpr std::uint32_t kRate = kFormat.sample_rate;
  PlayItem item = PreparePlay(paths.front(), kRate, span, options);
  // The stop signals are taken by sigtimedwait below; blocked before any
  // thread starts (SDL's and the player's inherit the mask), so that neither
  // the default action nor a handler of SDL's receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, s);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::string error;
  auto device = quelm::audio::OpenSdlAudioDevice(kFormat, error);
  if (!device) {
    std::cerr << "minimod: no audio output: " << error << '\n';
    return kNoAudio;
  }
  auto player = std::make_unique<quelm::TMiniMODStream>();
  player->Create(kRate, kFormat.Stereo(), kFormat.Bits16(), {std::move(device)});

  std::optional<quelm::minimod::TerminalScreen> screen;
  if (quelm::minimod::TerminalScreen::Available()) screen.emplace();
  const bool statusLine = !screen && isatty(STDOUT_FILENO) != 0;
  double gainDb = options.gainDb.value_or(std::round(20 * std::log10(quelm::kModListenerSound.Gain / 65536.0)));
  std::string line;
  int stopSignal = 0;
  std::size_t index = 0;
  bool quit = false;
  while (!quit && stopSignal == 0 && index < paths.size()) {
    const std::string& path = paths[index];
    if (!item.probe) item = PreparePlay(path, kRate, span, options);
    player->Stop();
    if (!player->LoadModule(item.bytes, item.probe->Replay, item.probe->StrictLoad))
      throw Failure{path + ": not loaded: " + player->Engine().DescribeRefusal()};
    player->Edit([&](TMiniMOD& m) {
      m.SetSoundOptions(item.probe->SoundOptions);
      m.OutputGain = GainFactor(gainDb);
    });
    player->Play(static_cast<std::uint8_t>(span.start));
    quelm::minimod::ScreenState shown;
    shown.file = path;
    shown.fileNumber = static_cast<int>(index) + 1;
    shown.fileCount = static_cast<int>(paths.size());
    shown.title = Latin1ToUtf8(item.probe->Title.View());
    shown.tracker = item.probe->DescribeFormat();
    shown.songLength = item.probe->SongLength;
    shown.duration = static_cast<double>(item.endFrame) / kRate;
    shown.durationComplete = item.timeline.Complete;
    shown.sampleNames = SampleNames(*item.probe);
    shown.meters.assign(item.probe->ChannelCount, 0);

    std::uint64_t frame = 0;  // of the played span, as the clock has run while not paused
    auto last = std::chrono::steady_clock::now();
    std::size_t next = index + 1;  // the file that follows this one
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      if (!shown.paused) frame += static_cast<std::uint64_t>(std::chrono::duration<double>(now - last).count() * kRate);
      last = now;
      const auto at = quelm::RowAt(item.timeline, SongFrame(item.timeline, std::min(frame, item.endFrame)));
      const double seconds = static_cast<double>(std::min(frame, item.endFrame)) / kRate;
      line = PlayStatus(at, shown.songLength, seconds);
      if (screen) {
        shown.order = at.Order;
        shown.row = at.Row;
        shown.seconds = seconds;
        shown.gainDb = gainDb;
        player->Edit([&](TMiniMOD& m) {
          // A meter shows each voice's volume, falling back slowly.
          for (std::size_t c = 0; c < shown.meters.size(); ++c) {
            const quelm::TModChannel& ch = m.Channels[c + 1];
            const int level = ch.Active && !shown.paused ? static_cast<int>(ch.Volume) : 0;
            shown.meters[c] = std::max(level, shown.meters[c] - 6);
          }
        });
        screen->Draw(shown);
      } else if (statusLine) {
        std::printf("\r%s", line.c_str());
        std::fflush(stdout);
      }
      if (frame >= item.endFrame) break;
      const Key key = screen ? screen->ReadKey(50) : Key::kNone;
      const timespec wait{0, screen ? 0 : 100'000'000};
      if (const int got = sigtimedwait(&stopSignals, nullptr, &wait); got > 0) {
        stopSignal = got;
        break;
      }
      if (key == Key::kQuit) {
        quit = true;
        break;
      }
      if (key == Key::kNext || key == Key::kPrevious) {
        next = key == Key::kNext ? index + 1 : (index == 0 ? 0 : index - 1);
        break;
      }
      if (key == Key::kPause) {
        shown.paused = !shown.paused;
        if (shown.paused)
          player->Stop();
        else
          player->Resume();
      } else if (key == Key::kUp || key == Key::kDown) {
        gainDb = std::clamp(gainDb + (key == Key::kUp ? 1 : -1), kMinGainDb, kMaxGainDb);
        player->Edit([&](TMiniMOD& m) { m.OutputGain = GainFactor(gainDb); });
      } else if (key == Key::kLeft || key == Key::kRight) {
        const int target = static_cast<int>(at.Order) + (key == Key::kRight ? 1 : -1);
        if (target >= 0 && target < static_cast<int>(shown.songLength)) {
          const auto order = static_cast<std::uint8_t>(target);
          player->Edit([&](TMiniMOD& m) { m.JumpToOrder(order); });
          if (const std::uint64_t to = quelm::OrderFrame(item.timeline, order); to < item.timeline.EndFrame) frame = to;
        }
      }
    }
    index = next;
    item.probe.reset();
  }
  player->Stop();
  player->Destroy();
  screen.reset();
  if (player->ThreadEndedLate()) std::cerr << "minimod: the player thread was late to end\n";
  std::printf(statusLine ? "\r%s\n" : "%s\n", line.c_str());
  return stopSignal != 0 ? 128 + stopSignal : 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Loads, renders and plays ProTracker-family modules (4 to 32 channels, 15 or 31 samples).", "minimod"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("minimod ") + QUELM_VERSION);

  std::string infoFile;
  CLI::App* info = app.add_subcommand("info", "Print the loaded module as one JSON object on stdout");
  info->add_option("FILE", infoFile, "Module file")->required();
  SongOptions infoOptions, renderOptions, playOptions;
  AddSongOptions(info, infoOptions);

  std::string renderFile;
  std::string outFile;
  SpanOptions renderSpan, playSpan;
  std::int64_t rate = quelm::kIntroSampleRate;
  bool mono = false;
  bool eightBit = false;
  CLI::App* render = app.add_subcommand("render", "Render the module from its start into a WAV file");
  render->add_option("FILE", renderFile, "Module file")->required();
  render->add_option("-o,--output", outFile, "WAV file to write, or - for standard output")->required();
  render->add_option("--seconds", renderSpan.seconds,
                     "Length of the rendering in seconds (default: the whole song, until it comes back to a row it "
                     "has played)");
  AddSpanOptions(render, renderSpan);
  render->add_option("--rate", rate, "Sample rate in Hz (default " + std::to_string(rate) + ")");
  render->add_flag("--mono", mono, "One channel instead of two");
  render->add_flag("--8bit", eightBit, "Unsigned 8-bit samples instead of signed 16-bit");
  AddSongOptions(render, renderOptions);
  AddGainOption(render, renderOptions);

  std::vector<std::string> playFiles;
  CLI::App* play = app.add_subcommand(
      "play", "Play the modules, each once, through the default audio output (a screen with keys on a terminal)");
  play->add_option("FILE", playFiles, "Module files, played one after the other")->required();
  AddSongOptions(play, playOptions);
  AddGainOption(play, playOptions);
  AddSpanOptions(play, playSpan);

  if (argc < 2) {
    std::cerr << "minimod: a command is needed: info, render or play (see minimod --help)\n";
    return kBadInput;
  }
  if (const std::string first = argv[1];
      first.empty() || (first[0] != '-' && first != "info" && first != "render" && first != "play")) {
    std::cerr << "minimod: unknown command '" << first << "': use info, render or play (see minimod --help)\n";
    return kBadInput;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "minimod: " << e.what() << " (see minimod --help)\n";
    return kBadInput;
  }

  try {
    if (*info) return RunInfo(infoFile, infoOptions);
    if (*play) return RunPlay(playFiles, playSpan, playOptions);
    return RunRender(renderFile, outFile, renderSpan, rate, mono, eightBit, renderOptions);
  } catch (const Failure& f) {
    std::cerr << "minimod: " << f.message << '\n';
    return kBadInput;
  } catch (const std::exception& e) {
    std::cerr << "minimod: " << e.what() << '\n';
    return kBadInput;
  }
}

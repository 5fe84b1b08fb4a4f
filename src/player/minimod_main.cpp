// minimod: the module player on the command line.
//   minimod info FILE                    the loaded song as one JSON object
//   minimod render FILE -o OUT.wav ...   the song rendered into a WAV file (-o - for stdout)
//   minimod play FILE...                 the songs played once each on the default audio output
//   minimod --version
// Bad input of any kind: a one-line message on stderr and exit code 2.
// Ctrl-C, SIGTERM and SIGHUP end render and play with exit code 128 + the signal.
// Only play loads the audio device's library (SDL2); info and render never do.
// info and render (info_render.cpp) use the engine through libminimod's C
// interface; play drives the C++ engine on a stream.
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
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_device.h"
#include "engine/latin1.h"
#include "engine/minimod.h"
#include "engine/song_timeline.h"
#include "player/command_options.h"
#include "player/info_render.h"
#include "player/player_screen.h"
#include "player/render_target.h"
#include "player/stream.h"

namespace {

using quelm::Latin1ToUtf8;
using quelm::TMiniMOD;
using quelm::minimod::AddSongOptions;
using quelm::minimod::AddSoundOptions;
using quelm::minimod::AddSpanOptions;
using quelm::minimod::Failure;
using quelm::minimod::GainFactor;
using quelm::minimod::kBadInput;
using quelm::minimod::kLookAheadSeconds;
using quelm::minimod::kMaxGainDb;
using quelm::minimod::kMinGainDb;
using quelm::minimod::ReadModuleFile;
using quelm::minimod::SongOptions;
using quelm::minimod::SpanOptions;
using quelm::minimod::WarnNoSongEnd;

quelm::TModSoundOptions SoundOf(const SongOptions& o) {
  using quelm::TModAmiga;
  using quelm::TModInterpolation;
  quelm::TModSoundOptions sound = quelm::kModListenerSound;
  sound.Interpolation = o.interpolation == "none"     ? TModInterpolation::kNone
                        : o.interpolation == "linear" ? TModInterpolation::kLinear
                                                      : TModInterpolation::kCubic;
  sound.Amiga = o.amiga == "off" ? TModAmiga::kOff : o.amiga == "a500" ? TModAmiga::kA500 : TModAmiga::kA1200;
  sound.StereoPercent = static_cast<std::uint8_t>(o.stereo.value_or(sound.StereoPercent));
  if (o.gainDb) sound.Gain = GainFactor(*o.gainDb);
  return sound;
}

void Configure(TMiniMOD& m, const SongOptions& o) {
  for (const auto& r : quelm::kModReplayNames)
    if (r.Name == o.replay) m.Replay = r.Replay;
  m.StrictLoad = o.strict;
  m.SetSoundOptions(SoundOf(o));
}

void LoadInto(TMiniMOD& m, const std::string& path, const std::vector<std::uint8_t>& bytes, const SongOptions& o) {
  Configure(m, o);
  if (!m.LoadModule(bytes)) throw Failure{path + ": not loaded: " + m.DescribeRefusal()};
}

quelm::TModTimeline Timeline(const std::string& path, const std::vector<std::uint8_t>& bytes, const TMiniMOD& m,
                             std::uint32_t rate, const SpanOptions& span) {
  auto timeline = quelm::SongTimeline(bytes, rate, std::uint64_t{rate} * kLookAheadSeconds, m.Replay, m.StrictLoad,
                                      static_cast<std::uint8_t>(span.start));
  if (!timeline.Complete) WarnNoSongEnd(path);
  return timeline;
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
  for (const std::string& w : item.probe->DescribeLoadWarnings()) std::cerr << "minimod: " << w << '\n';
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
  const bool statusLine = !screen && quelm::minimod::IsTerminal(STDOUT_FILENO);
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
  SpanOptions renderSpan, playSpan;
  quelm::minimod::RenderOutput renderOut;
  CLI::App* render = app.add_subcommand("render", "Render the module from its start into a WAV file");
  render->add_option("FILE", renderFile, "Module file")->required();
  render->add_option("-o,--output", renderOut.path, "WAV file to write, or - for standard output")->required();
  render->add_option("--seconds", renderSpan.seconds,
                     "Length of the rendering in seconds (default: the whole song, until it comes back to a row it "
                     "has played)");
  AddSpanOptions(render, renderSpan);
  render->add_option("--rate", renderOut.rate, "Sample rate in Hz (default " + std::to_string(renderOut.rate) + ")");
  render->add_flag("--mono", renderOut.mono, "One channel instead of two");
  render->add_flag("--8bit", renderOut.eightBit, "Unsigned 8-bit samples instead of signed 16-bit");
  AddSongOptions(render, renderOptions);
  AddSoundOptions(render, renderOptions);
  renderOut.threads = quelm::minimod::DefaultRenderThreads();
  render
      ->add_option("--threads", renderOut.threads,
                   "1: render in one thread; 2: write the file and finish each block of sound beside the mixing, "
                   "for two processors (default " +
                       std::to_string(renderOut.threads) + " on this machine)")
      ->check(CLI::Range(1, 2));

  std::vector<std::string> playFiles;
  CLI::App* play = app.add_subcommand(
      "play", "Play the modules, each once, through the default audio output (a screen with keys on a terminal)");
  play->add_option("FILE", playFiles, "Module files, played one after the other")->required();
  AddSongOptions(play, playOptions);
  AddSoundOptions(play, playOptions);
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
    if (*info) return quelm::minimod::RunInfo(infoFile, infoOptions);
    if (*play) return RunPlay(playFiles, playSpan, playOptions);
    return quelm::minimod::RunRender(renderFile, renderOut, renderSpan, renderOptions);
  } catch (const Failure& f) {
    std::cerr << "minimod: " << f.message << '\n';
    return kBadInput;
  } catch (const std::exception& e) {
    std::cerr << "minimod: " << e.what() << '\n';
    return kBadInput;
  }
}

// minimod: the module player on the command line.
//   minimod info FILE                    the loaded song as one JSON object
//   minimod render FILE -o OUT.wav ...   the song rendered into a WAV file (-o - for stdout)
//   minimod play FILE                    the song played once on the default audio output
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
#include "engine/minimod.h"
#include "player/render_target.h"
#include "engine/song_timeline.h"
#include "player/stream.h"

namespace {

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
  double gainDb = 0;  // render and play only
};

// The mix leaves room for 32 channels at full scale, so most songs sound
// quiet; --gain lifts them, clipping what then goes past full scale.
constexpr double kMinGainDb = -60;
constexpr double kMaxGainDb = 24;

void AddGainOption(CLI::App* command, SongOptions& o) {
  command
      ->add_option("--gain", o.gainDb,
                   "Amplify the output by DB decibels (-60 to 24, default 0; what goes past full "
                   "scale is clipped)")
      ->option_text("DB")
      ->check(CLI::Range(kMinGainDb, kMaxGainDb));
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
      ->check(
          CLI::IsMember({"auto", "protracker", "ultimate", "soundtracker", "octalyser", "digitaltracker", "intro"}));
  command->add_flag("--strict", o.strict,
                    "Load as the intro does: its signatures only and the exact layout (no trailing bytes, no missing "
                    "sample data)");
}

void Configure(TMiniMOD& m, const SongOptions& o) {
  static const std::map<std::string, quelm::TModReplay> kReplays = {
      {"auto", quelm::TModReplay::kAuto},           {"protracker", quelm::TModReplay::kProTracker},
      {"ultimate", quelm::TModReplay::kUltimate},   {"soundtracker", quelm::TModReplay::kSoundtracker},
      {"octalyser", quelm::TModReplay::kOctalyser}, {"digitaltracker", quelm::TModReplay::kDigitalTracker},
      {"intro", quelm::TModReplay::kIntro}};
  m.Replay = kReplays.at(o.replay);
  m.StrictLoad = o.strict;
  m.OutputGain = GainFactor(o.gainDb);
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

std::unique_ptr<TMiniMOD> LoadPlayer(const std::string& path, std::uint32_t rate, bool stereo, bool bits16,
                                     const SongOptions& options) {
  auto player = std::make_unique<TMiniMOD>();
  if (!player->SetFormat(rate, stereo, bits16))
    throw Failure{"sample rate " + std::to_string(rate) + " Hz is outside " + std::to_string(quelm::kModMinSampleRate) +
                  ".." + std::to_string(quelm::kModMaxSampleRate) + " Hz"};
  LoadInto(*player, path, ReadModuleFile(path), options);
  for (const std::string& w : LoadWarnings(*player)) std::cerr << "minimod: " << w << '\n';
  return player;
}

// Titles are 8-bit Amiga text: read as Latin-1 so that any bytes give valid UTF-8.
std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

int RunInfo(const std::string& path, const SongOptions& options) {
  const quelm::AudioFormat f = quelm::kIntroAudioFormat;
  const auto player = LoadPlayer(path, f.sample_rate, f.Stereo(), f.Bits16(), options);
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
  const auto timeline = quelm::SongTimeline(ReadModuleFile(path), 44'100, 44'100u * 3600, m.Replay, m.StrictLoad);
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

// The WAV header's sizes are known before the first sample (the length is
// fixed), so the file is written in one pass, in order: pipes and devices
// work as well as files (see RenderTarget).
int RunRender(const std::string& path, const std::string& outPath, double seconds, std::int64_t rate, bool mono,
              bool eightBit, const SongOptions& options) {
  if (!std::isfinite(seconds) || seconds < 0) throw Failure{"--seconds must be a number of seconds, 0 or more"};
  if (rate < quelm::kModMinSampleRate || rate > quelm::kModMaxSampleRate)
    throw Failure{"sample rate " + std::to_string(rate) + " Hz is outside " + std::to_string(quelm::kModMinSampleRate) +
                  ".." + std::to_string(quelm::kModMaxSampleRate) + " Hz"};
  const auto sampleRate = static_cast<std::uint32_t>(rate);
  const auto player = LoadPlayer(path, sampleRate, !mono, !eightBit, options);
  const std::uint32_t frameBytes = player->BufferBytes / quelm::kModBufferFrames;
  const double frameCount = std::floor(seconds * static_cast<double>(sampleRate));
  if (frameCount * frameBytes > 0xFFFF'FFFFu - 36) throw Failure{"--seconds too long for a WAV file"};
  const auto frames = static_cast<std::uint64_t>(frameCount);
  const auto dataBytes = static_cast<std::uint32_t>(frames * frameBytes);

  quelm::minimod::InstallRenderSignalCleanup();
  quelm::minimod::RenderTarget out(outPath, path);
  if (!out.IsOpen()) throw Failure{outPath + ": " + out.Error()};
  const auto header = quelm::platform::WavHeader(player->OutputFormat(), dataBytes);
  bool ok = out.Write(header);
  player->ResetReplay();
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

std::string PlayStatus(const quelm::TModRowTime& at, unsigned songLength, double seconds) {
  const int tenths = static_cast<int>(seconds * 10);
  char line[80];
  std::snprintf(line, sizeof line, "order %3u/%u  row %2u  %d:%02d.%d", at.Order, songLength, at.Row, tenths / 600,
                tenths / 10 % 60, tenths % 10);
  return line;
}

// Plays the song once through (until it first comes back to a row it has
// played) or until Ctrl-C, SIGTERM or SIGHUP, with a status line of order,
// row and time. A signal closes the device before the program ends.
int RunPlay(const std::string& path, const SongOptions& options) {
  constexpr quelm::AudioFormat kFormat = quelm::kIntroAudioFormat;
  constexpr std::uint32_t kRate = kFormat.sample_rate;
  const std::vector<std::uint8_t> bytes = ReadModuleFile(path);
  auto probe = std::make_unique<TMiniMOD>();
  LoadInto(*probe, path, bytes, options);
  for (const std::string& w : LoadWarnings(*probe)) std::cerr << "minimod: " << w << '\n';
  const auto timeline =
      quelm::SongTimeline(bytes, kRate, std::uint64_t{kRate} * 3600, probe->Replay, probe->StrictLoad);
  // The stop signals are taken by sigtimedwait below; blocked before any
  // thread starts (SDL's and the player's inherit the mask), so that neither
  // the default action nor a handler of SDL's receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, s);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::string error;
  auto device = quelm::platform::OpenSdlAudioDevice(kFormat, error);
  if (!device) {
    std::cerr << "minimod: no audio output: " << error << '\n';
    return kNoAudio;
  }
  auto player = std::make_unique<quelm::TMiniMODStream>();
  player->Create(kRate, kFormat.Stereo(), kFormat.Bits16(), {std::move(device)});
  if (!player->LoadModule(bytes, probe->Replay, probe->StrictLoad))
    throw Failure{path + ": not loaded: " + player->Engine().DescribeRefusal()};
  player->SetOutputGain(probe->OutputGain);

  const bool tty = isatty(STDOUT_FILENO) != 0;
  const unsigned songLength = player->Engine().SongLength;
  player->Play();
  const auto start = std::chrono::steady_clock::now();
  const timespec pause{0, 100'000'000};
  std::string line;
  int stopSignal = 0;
  for (;;) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto frame = static_cast<std::uint64_t>(seconds * kRate);
    line = PlayStatus(quelm::RowAt(timeline, std::min(frame, timeline.EndFrame)), songLength, seconds);
    if (tty) {
      std::printf("\r%s", line.c_str());
      std::fflush(stdout);
    }
    if (frame >= timeline.EndFrame) break;
    if (const int got = sigtimedwait(&stopSignals, nullptr, &pause); got > 0) {
      stopSignal = got;
      break;
    }
  }
  player->Stop();
  player->Destroy();
  if (player->ThreadEndedLate) std::cerr << "minimod: the player thread was late to end\n";
  std::printf(tty ? "\r%s\n" : "%s\n", line.c_str());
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
  double seconds = 60;
  std::int64_t rate = quelm::kIntroSampleRate;
  bool mono = false;
  bool eightBit = false;
  CLI::App* render = app.add_subcommand("render", "Render the module from its start into a WAV file");
  render->add_option("FILE", renderFile, "Module file")->required();
  render->add_option("-o,--output", outFile, "WAV file to write, or - for standard output")->required();
  render->add_option("--seconds", seconds, "Length of the rendering in seconds (default 60)");
  render->add_option("--rate", rate, "Sample rate in Hz (default " + std::to_string(rate) + ")");
  render->add_flag("--mono", mono, "One channel instead of two");
  render->add_flag("--8bit", eightBit, "Unsigned 8-bit samples instead of signed 16-bit");
  AddSongOptions(render, renderOptions);
  AddGainOption(render, renderOptions);

  std::string playFile;
  CLI::App* play = app.add_subcommand("play", "Play the module once through the default audio output (Ctrl-C stops)");
  play->add_option("FILE", playFile, "Module file")->required();
  AddSongOptions(play, playOptions);
  AddGainOption(play, playOptions);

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
    if (*play) return RunPlay(playFile, playOptions);
    return RunRender(renderFile, outFile, seconds, rate, mono, eightBit, renderOptions);
  } catch (const Failure& f) {
    std::cerr << "minimod: " << f.message << '\n';
    return kBadInput;
  } catch (const std::exception& e) {
    std::cerr << "minimod: " << e.what() << '\n';
    return kBadInput;
  }
}

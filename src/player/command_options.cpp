#include "player/command_options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <iostream>

namespace quelm::minimod {
namespace {

// Larger than any image the loader can accept (about 5.1 MB).
constexpr std::uintmax_t kMaxModuleBytes = 16u << 20;

}  // namespace

std::vector<std::uint8_t> ReadModuleFile(const std::string& path) {
  // One open, one fstat and, for a regular file, one read of its whole size:
  // under Node every call crosses into JavaScript.
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0) close(fd);
    }
  } const file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP)
      throw Failure{path + ": cannot read: no such file"};
    throw Failure{path + ": cannot read: permission denied or not a regular file"};
  }
  struct stat st {};
  if (fstat(file.fd, &st) != 0) throw Failure{path + ": read error"};
  if (S_ISDIR(st.st_mode)) throw Failure{path + ": cannot read: is a directory"};
  const auto tooLarge = [&] { return Failure{path + ": too large to be a module"}; };
  // A pipe or device tells no size: it is read until its end, in steps.
  const bool sized = S_ISREG(st.st_mode);
  if (sized && static_cast<std::uintmax_t>(st.st_size) > kMaxModuleBytes) throw tooLarge();
  std::vector<std::uint8_t> bytes(sized ? static_cast<std::size_t>(st.st_size) + 1 : std::size_t{65536});
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() > kMaxModuleBytes) throw tooLarge();
      bytes.resize(bytes.size() * 2);
    }
    const ssize_t n = read(file.fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure{path + ": read error"};
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
    if (sized && have == static_cast<std::size_t>(st.st_size)) break;
  }
  if (have > kMaxModuleBytes) throw tooLarge();
  bytes.resize(have);
  return bytes;
}

void WarnNoSongEnd(const std::string& path) {
  std::cerr << "minimod: " << path << " does not come back to a row it has played within an hour: playing "
            << kLookAheadSeconds / 60 << " minutes of it\n";
}

std::int32_t GainFactor(double db) {
  return static_cast<std::int32_t>(std::lround(MINIMOD_UNITY_GAIN_FACTOR * std::pow(10.0, db / 20)));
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
        for (int i = 0; minimod_replay_name(i) != nullptr; ++i) names.emplace_back(minimod_replay_name(i));
        return names;
      }()));
  command->add_flag("--strict", o.strict,
                    "Load as the intro does: its signatures only and the exact layout (no trailing bytes, no missing "
                    "sample data)");
}

void AddSoundOptions(CLI::App* command, SongOptions& o) {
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

void AddSpanOptions(CLI::App* command, SpanOptions& o) {
  command->add_option("--loops", o.loops, "Play the song N times (default 1)")
      ->option_text("N")
      ->check(CLI::Range(1, 1000));
  command->add_option("--start", o.start, "Start at order position ORDER (default 0)")
      ->option_text("ORDER")
      ->check(CLI::Range(0, 127));
}

}  // namespace quelm::minimod

/*
 * Loads a module file into memory and declares the command-line options that fill SongOptions and
 * SpanOptions. The Add functions bind options to the struct's fields by reference, so the struct
 * must outlive the parsing. CLI11 applies the checks while it parses, before a command uses the
 * values. File trouble is thrown as Failure, its message starting with the path.
 */
#include "player/command_options.h"

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace quelm::minimod {
namespace {

// Larger than any image the loader can accept (about 5.1 MB).
constexpr std::uintmax_t kMaxModuleBytes = 16u << 20;

}  // namespace

std::vector<std::uint8_t> ReadModuleFile(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) throw Failure{path + ": cannot read: no such file"};
  if (std::filesystem::is_directory(status)) throw Failure{path + ": cannot read: is a directory"};
  // Plain reads into a buffer of the file's size (the program's start is
  // part of every render's time); a FIFO's bytes grow it as they come.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure{path + ": cannot read: permission denied or not a regular file"};
  // Closes fd on every way out, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat info {};
  const bool sized = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (sized && static_cast<std::uintmax_t>(info.st_size) > kMaxModuleBytes)
    throw Failure{path + ": too large to be a module"};
  // The extra byte leaves room for the final read that returns 0. A 1000-byte file gets 1001
  // bytes, filled stops at 1000, and the end is found without doubling the buffer.
  std::vector<std::uint8_t> bytes(sized ? static_cast<std::size_t>(info.st_size) + 1 : std::size_t{65536});
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before it delivered anything, so repeating it loses no data.
      if (errno == EINTR) continue;
      throw Failure{path + ": read error"};
    }
    filled += static_cast<std::size_t>(n);
    // Counts the bytes really read, because a FIFO has no size to test beforehand and a regular
    // file can grow after fstat. It also bounds the doubling.
    if (filled > kMaxModuleBytes) throw Failure{path + ": too large to be a module"};
  }
  bytes.resize(filled);
  return bytes;
}

void WarnNoSongEnd(const std::string& path) {
  std::cerr << "minimod: " << path << " does not come back to a row it has played within an hour: playing "
            << kLookAheadSeconds / 60 << " minutes of it\n";
}

std::int32_t GainFactor(double db) {
  // Decibels of amplitude: 20 dB is ten times the unity factor, 0 dB exactly unity, -20 dB a
  // tenth, rounded to nearest.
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
        // The accepted names are read from the library until it returns null, so the check follows
        // its list, not the help text above.
        std::vector<std::string> names;
        for (int i = 0; minimod_replay_name(i) != nullptr; ++i) names.emplace_back(minimod_replay_name(i));
        return names;
      }()));
  command->add_flag("--strict", o.strict,
                    "Load as the intro does: its signatures only and the exact layout (no trailing bytes, no missing "
                    "sample data)");
}

void AddSoundOptions(CLI::App* command, SongOptions& o) {
  // Without --gain, gainDb stays empty and SetSound leaves the library's setting alone; --stereo
  // works likewise.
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

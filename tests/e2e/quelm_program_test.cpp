// The quelm program as a user meets it: where there is no display, asking
// for its version, and stopping a capture half way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/capture.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exit_code = -1;  // -1: killed by a signal, or did not end in time
  std::string output;  // stdout and stderr together
};

// Runs quelm with `args`, an environment without any display, and `signal`
// sent once `ready` says so (checked every 50 ms); killed after `limit_ms`.
template <typename Ready>
Outcome RunQuelm(const std::vector<std::string>& args, int signal, Ready ready, int limit_ms = 60000) {
  Outcome out;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return out;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    std::vector<char*> argv{const_cast<char*>(QUELM_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  int status = 0;
  bool ended = false, signalled = false;
  for (int waited = 0; waited < limit_ms && !ended; waited += 50) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    if (signal != 0 && !signalled && ready()) {
      kill(pid, signal);
      signalled = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (WIFEXITED(status)) {
    out.exit_code = WEXITSTATUS(status);
  }
  char buf[512];
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) out.output.append(buf, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  return out;
}

Outcome RunQuelm(const std::vector<std::string>& args) {
  return RunQuelm(args, 0, [] { return false; });
}

TEST(QuelmProgram, WithoutADisplaySaysSoAndEnds) {
  const Outcome run = RunQuelm({});
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("no display"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("--headless or --capture run without one"), std::string::npos) << run.output;
}

TEST(QuelmProgram, VersionPrintsTheProjectVersion) {
  const Outcome run = RunQuelm({"--version"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, std::string("quelm ") + QUELM_VERSION + "\n");
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SIGTERM in the middle of a long capture: it stops at a tick boundary with
// whole frames, a WAV whose header gives its real sizes and holds exactly the
// sound of those ticks, exit code 143, and a word on how far it got.
TEST(QuelmProgram, SigtermEndsACaptureWithWholeFiles) {
  const fs::path dir = fs::path(QUELM_BINARY_DIR) / "test_tmp" / "capture_interrupted";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path y4m = dir / "intro.y4m", wav = dir / "intro.wav";
  constexpr std::uintmax_t kFrameBytes = 6 + 1024 * 768 * 3;  // "FRAME\n" and a 4:4:4 picture
  const Outcome run = RunQuelm({"--capture", y4m.string(), "--ticks", "1000000"}, SIGTERM, [&] {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(y4m, ec);
    return !ec && size > 30 * kFrameBytes;
  });
  EXPECT_EQ(run.exit_code, 143) << run.output;

  const std::string video = ReadAll(y4m);
  const std::size_t header = video.find('\n') + 1;
  ASSERT_GT(header, 1u);
  ASSERT_GT(video.size(), header);
  EXPECT_EQ((video.size() - header) % kFrameBytes, 0u) << "a frame is cut short";
  const std::int64_t ticks = static_cast<std::int64_t>((video.size() - header) / kFrameBytes);
  EXPECT_GT(ticks, 30);
  EXPECT_EQ(video.compare(video.size() - kFrameBytes, 6, "FRAME\n"), 0);
  EXPECT_NE(run.output.find("after " + std::to_string(ticks) + " ticks"), std::string::npos) << run.output;

  const std::string sound = ReadAll(wav);
  ASSERT_GE(sound.size(), 44u);
  ASSERT_EQ(sound.compare(0, 4, "RIFF"), 0);
  EXPECT_EQ(Le32(sound, 4), sound.size() - 8);
  const std::size_t data = sound.find("data", 12);
  ASSERT_NE(data, std::string::npos);
  EXPECT_EQ(Le32(sound, data + 4), sound.size() - data - 8);
  EXPECT_EQ(Le32(sound, data + 4), static_cast<std::uint32_t>(SoundFrameAtTickEnd(ticks, 60) * 4));
}

}  // namespace
}  // namespace quelm

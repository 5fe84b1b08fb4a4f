// minimod play: through SDL's dummy audio driver, which consumes in real time
// without sound hardware.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixture_modules.h"
#include "mod_writer.h"
#include "run_minimod.h"

namespace quelm::testing {
namespace {

namespace fs = std::filesystem;

using Result = MinimodResult;

// A folder per test: CTest runs the tests of this file in parallel.
fs::path TestDir() {
  return fs::path(QUELM_BINARY_DIR) / "test_tmp" / "play" /
         ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

Result RunMinimod(const std::string& env, const std::string& args) { return testing::RunMinimod(TestDir(), env, args); }

// One pattern at speed 1: the song has played once after about 1.4 s.
fs::path ShortSong() {
  ModWriter w;
  w.Sample(1) = ModSample{64, 0, 48, 0, 64, std::vector<std::int8_t>(64)};
  for (int i = 0; i < 64; ++i)
    w.Sample(1).data[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(i < 32 ? 60 : -60);
  w.Put(0, 0, 1, 428, 1, 0xF, 1);
  w.Put(0, 32, 2, 320, 1);
  return WriteFile(TestDir() / "short.mod", w.Build());
}

TEST(MinimodPlay, PlaysTheSongOnceAndEndsWithItsStatusLine) {
  const Result r = RunMinimod("SDL_AUDIODRIVER=dummy", "play " + ShortSong().string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("order   0/1  row 63  0:01.", 0), 0u) << r.out;
}

TEST(MinimodPlay, WithoutAnAudioDeviceSaysSoAndFails) {
  const Result r = RunMinimod("SDL_AUDIODRIVER=no-such-driver", "play " + ShortSong().string());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("minimod: no audio output", 0), 0u) << r.err;
}

TEST(MinimodPlay, RefusesWhatIsNotAModule) {
  const Result r = RunMinimod("SDL_AUDIODRIVER=dummy", "play " + std::string(QUELM_SOURCE_DIR) + "/README.md");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("not loaded"), std::string::npos) << r.err;
}

// SIGTERM and SIGHUP end play as Ctrl-C does: the device closed, the status
// line written, exit code 128 + the signal. Only that it ends is checked.
TEST(MinimodPlay, StopSignalsEndItWithTheDeviceClosed) {
  const fs::path dir = TestDir();
  const fs::path song = WriteFile(dir / "demo.mod", DemoSong().Build());  // plays for most of a minute
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    const pid_t pid = StartMinimod(dir, "SDL_AUDIODRIVER=dummy", "play " + song.string());
    ASSERT_GT(pid, 0);
    // The signals are blocked once play takes them itself.
    ASSERT_TRUE(WaitUntil([&] { return BlocksSignal(pid, signal); }));
    kill(pid, signal);
    EXPECT_EQ(WaitForExit(pid), 128 + signal) << SlurpFile(dir / "stderr.txt");
    EXPECT_EQ(SlurpFile(dir / "stdout.txt").rfind("order ", 0), 0u);
  }
}

// minimod play on a pseudo-terminal: its screen, fed keys, and the
// terminal's settings and screen as they are after each way out.
class Terminal {
 public:
  explicit Terminal(const std::string& args) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    tcgetattr(slave_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      for (const int fd : {0, 1, 2}) dup2(slave_, fd);
      const std::string command = std::string("exec env SDL_AUDIODRIVER=dummy ") + MINIMOD_EXE + " play " + args;
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && code_ == -3) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }
  pid_t Pid() const { return pid_; }
  void Type(const std::string& keys) {
    EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Reads the output until it shows `text` after what was read before; false on time-out.
  bool WaitFor(const std::string& text) {
    const std::size_t from = seen_;
    const bool found = Pump([&] { return out_.find(text, from) != std::string::npos; });
    if (found) seen_ = out_.find(text, from) + text.size();
    return found;
  }
  // Reads on until the program ends; its exit code, -1 for a signal, -2 on time-out.
  int Exit() {
    int status = 0;
    if (!Pump([&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) return -2;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Pump([] { return false; }, std::chrono::milliseconds(50));  // what is left in the pipe
    return code_;
  }
  // Echo and line editing back on, the cursor shown and the main screen back
  // after the last picture.
  void ExpectRestored() {
    termios after{};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_lflag & (ECHO | ICANON), before_.c_lflag & (ECHO | ICANON));
    const std::size_t restore = out_.rfind("\x1b[?25h\x1b[?1049l");
    ASSERT_NE(restore, std::string::npos);
    EXPECT_GT(restore, out_.rfind("\x1b[H"));
  }
  const std::string& Output() const { return out_; }

 private:
  template <typename Done>
  bool Pump(Done done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) out_.append(buffer, static_cast<std::size_t>(n));
      }
    }
    return true;
  }
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  int code_ = -3;
  termios before_{};
  std::string out_;
  std::size_t seen_ = 0;
};

TEST(MinimodPlay, ScreenOnATerminalTakesKeysAndGivesTheTerminalBack) {
  const fs::path dir = TestDir();
  const std::string demo = WriteFile(dir / "demo.mod", DemoSong().Build()).string();  // most of a minute
  const std::string shortSong = ShortSong().string();
  {
    SCOPED_TRACE("keys, then q");
    Terminal t(demo + " " + demo);
    ASSERT_TRUE(t.WaitFor("[1/2]")) << t.Output();
    ASSERT_TRUE(t.WaitFor("Title    minimod demo"));
    ASSERT_TRUE(t.WaitFor("Volume   +7 dB"));
    t.Type(" ");
    EXPECT_TRUE(t.WaitFor("[paused]"));
    t.Type(" \x1b[C");  // on again, next order
    EXPECT_TRUE(t.WaitFor("Order      1/6"));
    t.Type("\x1b[A");
    EXPECT_TRUE(t.WaitFor("Volume   +8 dB"));
    t.Type("n");
    EXPECT_TRUE(t.WaitFor("[2/2]"));
    t.Type("q");
    EXPECT_EQ(t.Exit(), 0);
    t.ExpectRestored();
  }
  {
    SCOPED_TRACE("the song's end");
    Terminal t(shortSong);
    EXPECT_EQ(t.Exit(), 0);
    t.ExpectRestored();
  }
  {
    SCOPED_TRACE("a signal");
    Terminal t(demo);
    ASSERT_TRUE(t.WaitFor("Order"));
    kill(t.Pid(), SIGTERM);
    EXPECT_EQ(t.Exit(), 128 + SIGTERM);
    t.ExpectRestored();
  }
  {
    SCOPED_TRACE("an error: the next file is not a module");
    Terminal t(demo + " " + std::string(QUELM_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(t.WaitFor("Order"));
    t.Type("n");
    EXPECT_EQ(t.Exit(), 2);
    t.ExpectRestored();
    EXPECT_NE(t.Output().find("not loaded"), std::string::npos);
  }
}

}  // namespace
}  // namespace quelm::testing

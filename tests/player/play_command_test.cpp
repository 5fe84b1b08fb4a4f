// minimod play: through SDL's dummy audio driver, which consumes in real time
// without sound hardware.
#include <gtest/gtest.h>
#include <sys/wait.h>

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

}  // namespace
}  // namespace quelm::testing

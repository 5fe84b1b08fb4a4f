// minimod play: through SDL's dummy audio driver, which consumes in real time
// without sound hardware.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "mod_writer.h"

namespace quelm::testing {
namespace {

namespace fs = std::filesystem;

struct Result {
  int code;
  std::string out;
  std::string err;
};

Result RunMinimod(const std::string& env, const std::string& args) {
  const fs::path dir = fs::path(QUELM_BINARY_DIR) / "test_tmp" / "play";
  fs::create_directories(dir);
  const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
  const std::string command = env + " " + MINIMOD_EXE + " " + args + " >" + out.string() + " 2>" + err.string();
  const int status = std::system(command.c_str());
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

// One pattern at speed 1: the song has played once after about 1.4 s.
fs::path ShortSong() {
  ModWriter w;
  w.Sample(1) = ModSample{64, 0, 48, 0, 64, std::vector<std::int8_t>(64)};
  for (int i = 0; i < 64; ++i) w.Sample(1).data[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(i < 32 ? 60 : -60);
  w.Put(0, 0, 1, 428, 1, 0xF, 1);
  w.Put(0, 32, 2, 320, 1);
  const fs::path p = fs::path(QUELM_BINARY_DIR) / "test_tmp" / "play" / "short.mod";
  fs::create_directories(p.parent_path());
  const auto bytes = w.Build();
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  return p;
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

}  // namespace
}  // namespace quelm::testing

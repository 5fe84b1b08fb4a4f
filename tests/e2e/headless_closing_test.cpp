// The whole run without a window: Esc in the main scene starts the closing
// sequence, which ends the program by itself, exit code 0, 141 ticks later
// on an all-black frame.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/png_io.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

TEST(HeadlessRun, EscEndsTheProgramAfterTheClosingSequence) {
  const fs::path dir = fs::path(QUELM_BINARY_DIR) / "test_tmp" / "headless_closing";
  fs::remove_all(dir);
  // Esc just before tick 700 (main scene proper): closing ticks 1 to 141 are ticks 700 to 840.
  const std::string command =
      std::string(QUELM_EXE) + " --headless --keys 700:esc --dump " + dir.string() + " --at 839-842 >/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::exists(dir / "frame-000839.png"));
  EXPECT_FALSE(fs::exists(dir / "frame-000841.png")) << "the run goes on past its closing";
  PngPicture last;
  ASSERT_TRUE(ReadPngAsBgrx((dir / "frame-000840.png").string(), last));
  EXPECT_TRUE(std::all_of(last.bgrx.begin(), last.bgrx.end(), [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace quelm

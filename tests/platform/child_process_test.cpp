/*
 * Runs real shell children and judges them by exit code and by the files they write. FindProgram
 * supplies the program paths, Spawn starts a child with pipes on chosen descriptors, Send feeds
 * them, and Finish returns the exit code.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/child_process.h"

namespace quelm::platform {
namespace {

TEST(ChildProcess, FindsProgramsOnTheGivenPathOnly) {
  // The empty entry between the colons is passed over and the search goes on to /bin. A name that
  // already holds a slash is found even with an empty path.
  EXPECT_EQ(FindProgram("sh", "/nonexistent::/bin"), "/bin/sh");
  EXPECT_EQ(FindProgram("sh", "/nonexistent"), "");
  EXPECT_EQ(FindProgram("/bin/sh", ""), "/bin/sh");
  EXPECT_EQ(FindProgram("", "/bin"), "");
}

// A file that can't be opened reads as empty, so a child that wrote nothing fails the comparison.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The child drains fd 4 to its end before it touches fd 3, while far more
// than a pipe holds is sent to fd 3 first: the writer must neither block on
// fd 3 for ever nor lose a byte.
TEST(ChildProcess, FeedsPipesInTheOrderTheChildReadsThem) {
  const std::string sh = FindProgram("sh", "/bin:/usr/bin");
  const std::string cat = FindProgram("cat", "/bin:/usr/bin");
  if (sh.empty() || cat.empty()) GTEST_SKIP() << "no sh or cat";
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "child_process_test";
  std::filesystem::create_directories(dir);
  const std::string out3 = (dir / "3").string(), out4 = (dir / "4").string();
  const ChildProcess::PipeSetup pipes[] = {{3, 1 << 16}, {4, 1 << 16}};
  std::string error;
  // After the script, "sh" becomes $0, so cat is $1, out3 is $2 and out4 is $3.
  auto child = ChildProcess::Spawn(sh, {"sh", "-c", "\"$1\" <&4 >\"$3\" && \"$1\" <&3 >\"$2\"", "sh", cat, out3, out4},
                                   pipes, error, 50);
  ASSERT_TRUE(child) << error;
  std::vector<std::uint8_t> big(6 << 20);
  // i * 31 alone repeats every 256 bytes; i / 977 shifts the pattern, so byte 0 is 0 but byte 1024
  // is 1, and a lost or swapped chunk shows.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31 + i / 977);
  const std::vector<std::uint8_t> small = {1, 2, 3, 4, 5};
  // Send takes the index into pipes, not the descriptor: 0 is fd 3. These 3 MiB must be accepted
  // before fd 4 has had a byte.
  ASSERT_TRUE(child->Send(0, {big.data(), big.size() / 2}));
  ASSERT_TRUE(child->Send(1, small));
  ASSERT_TRUE(child->Send(0, {big.data() + big.size() / 2, big.size() - big.size() / 2}));
  EXPECT_EQ(child->Finish(), 0);
  EXPECT_TRUE(ReadFile(out3) == big);
  EXPECT_TRUE(ReadFile(out4) == small);
}

TEST(ChildProcess, AChildThatStopsReadingIsAnErrorNotAHang) {
  const std::string sh = FindProgram("sh", "/bin:/usr/bin");
  if (sh.empty()) GTEST_SKIP() << "no sh";
  const ChildProcess::PipeSetup pipes[] = {{3, 1 << 16}};
  std::string error;
  auto child = ChildProcess::Spawn(sh, {"sh", "-c", "exit 3"}, pipes, error, 50);
  ASSERT_TRUE(child) << error;
  std::vector<std::uint8_t> block(1 << 20);
  bool sent = true;
  // Early blocks may still be accepted, so the loop only requires a refusal within 8 MiB.
  for (int i = 0; i < 8 && sent; ++i) sent = child->Send(0, block);
  EXPECT_FALSE(sent);
  EXPECT_EQ(child->Finish(), 3);
}

}  // namespace
}  // namespace quelm::platform

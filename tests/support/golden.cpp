/*
 * Checks a rendered frame against a stored PNG, or stores the frame as the new PNG when the
 * environment asks for it. One pass over both pictures counts the differing pixels and builds the
 * diff picture, and the build tree is written to only when something differs. A missing golden
 * file, a wrong size or a mismatch comes back as a failed AssertionResult carrying the reason,
 * which the caller's EXPECT_TRUE prints.
 */
#include "support/golden.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/png_io.h"

namespace quelm::testing {

::testing::AssertionResult MatchesGolden(const std::string& name, const std::uint8_t* bgrx, int width, int height,
                                         int stride) {
  const std::string golden = std::string(QUELM_GOLDEN_DIR) + "/" + name + ".png";
  const char* update = std::getenv("QUELM_UPDATE_GOLDEN");
  // Only the exact value 1 rewrites; success then means that the file was written, not that
  // anything was compared.
  if (update != nullptr && std::string(update) == "1") {
    if (!WritePngFromBgrx(golden, bgrx, width, height, stride))
      return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  PngPicture expected;
  if (!ReadPngAsBgrx(golden, expected))
    return ::testing::AssertionFailure() << "no golden picture " << golden
                                         << " (run with QUELM_UPDATE_GOLDEN=1 to create it)";
  // Must come before the loop, which indexes the expected pixels with the frame's width and
  // height.
  if (expected.width != width || expected.height != height)
    return ::testing::AssertionFailure() << golden << " is " << expected.width << "x" << expected.height
                                         << ", frame is " << width << "x" << height;
  long differing = 0;
  int first_x = -1, first_y = -1;
  std::vector<std::uint8_t> diff(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* a = bgrx + static_cast<std::ptrdiff_t>(y) * stride;
    // Golden rows are packed at width * 4 bytes, while the frame's rows advance by stride, which
    // may be larger.
    const std::uint8_t* e = expected.bgrx.data() + static_cast<std::ptrdiff_t>(y) * width * 4;
    std::uint8_t* d = diff.data() + static_cast<std::ptrdiff_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      // The fourth byte is left out, so frames that differ only there still match.
      const bool same = a[4 * x] == e[4 * x] && a[4 * x + 1] == e[4 * x + 1] && a[4 * x + 2] == e[4 * x + 2];
      if (same) {
        for (int c = 0; c < 3; ++c) d[4 * x + c] = static_cast<std::uint8_t>(e[4 * x + c] / 4);
      } else {
        // Rows are scanned from the top, so this keeps the topmost differing pixel, the leftmost
        // in its row.
        if (differing++ == 0) first_x = x, first_y = y;
        d[4 * x + 0] = 0, d[4 * x + 1] = 0, d[4 * x + 2] = 255;
      }
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  const std::filesystem::path out_dir = std::filesystem::path(QUELM_BINARY_DIR) / "golden-diff";
  std::filesystem::create_directories(out_dir);
  const std::string actual_path = (out_dir / (name + "-actual.png")).string();
  const std::string diff_path = (out_dir / (name + "-diff.png")).string();
  WritePngFromBgrx(actual_path, bgrx, width, height, stride);
  WritePngFromBgrx(diff_path, diff.data(), width, height, width * 4);
  return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ, first at (" << first_x << ", "
                                       << first_y << "); see " << actual_path << " and " << diff_path;
}

}  // namespace quelm::testing

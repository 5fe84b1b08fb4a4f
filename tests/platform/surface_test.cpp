#include <gtest/gtest.h>
#include <cstring>
#include <utility>
#include <vector>

#include "base/cpu_features.h"
#include "platform/surface.h"

namespace quelm::platform {
namespace {

TEST(Surface, KeyedDrawSkipsBlackSourcePixels) {
  Surface dst(4, 2);
  dst.Fill(0x112233);
  Surface src(4, 2, 64);  // a pitch wider than the rows
  src.Fill(0x000000);
  std::uint32_t red = 0x00FF0000u;
  std::memcpy(src.Row(0) + 4, &red, 4);
  std::uint32_t black_with_fourth_byte = 0xFF000000u;  // only the colour bits are keyed
  std::memcpy(src.Row(1) + 8, &black_with_fourth_byte, 4);
  dst.DrawKeyed(0, 0, src, {0, 0, 4, 2});
  EXPECT_EQ(dst.Pixel(0, 0), 0x112233u);
  EXPECT_EQ(dst.Pixel(1, 0), 0xFF0000u);
  EXPECT_EQ(dst.Pixel(2, 1), 0x112233u);
}

// One row of memory drawn with the key, clipped to the surface.
TEST(Surface, KeyedRowDrawIsClippedAndSkipsBlack) {
  struct Case {
    int x, y;
    std::uint32_t expected[4];  // row 1 afterwards
  };
  // Source row: red, black, green (fourth byte set), blue.
  const std::uint32_t row[4] = {0x00FF0000u, 0xFF000000u, 0x0100FF00u, 0x000000FFu};
  const Case cases[] = {
      {0, 1, {0xFF0000u, 0x112233u, 0x00FF00u, 0x0000FFu}},
      {2, 1, {0x112233u, 0x112233u, 0xFF0000u, 0x112233u}},   // cut at the right edge
      {-2, 1, {0x00FF00u, 0x0000FFu, 0x112233u, 0x112233u}},  // cut at the left edge
      {0, 2, {0x112233u, 0x112233u, 0x112233u, 0x112233u}},   // below the surface: nothing
      {0, -1, {0x112233u, 0x112233u, 0x112233u, 0x112233u}},  // above it: nothing
  };
  for (const Case& c : cases) {
    Surface dst(4, 2);
    dst.Fill(0x112233);
    dst.DrawKeyedRow(c.x, c.y, reinterpret_cast<const std::uint8_t*>(row), 4);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Pixel(x, 1), c.expected[x]) << "x " << c.x << " y " << c.y << " at " << x;
    EXPECT_EQ(dst.Pixel(0, 0), 0x112233u);
  }
}

// The keyed draw, alone and with the source row copied on the way (whole and
// byte for byte whatever the clipping), over rows long enough for the vector
// route (eight pixels at a time) and its remainder, on every route the
// processor allows.
TEST(Surface, KeyedRowDrawWithCopyDrawsTheSameAndCopiesTheWholeRow) {
  for (const VectorLevel level : SupportedVectorLevels())
    for (const int width : {4, 8, 13, 1024}) {
      const ScopedVectorLevel route(level);
      SCOPED_TRACE(VectorLevelName(level));
      std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
      for (int i = 0; i < width; ++i)  // black (either fourth byte) at every third pixel
        row[static_cast<std::size_t>(i)] = i % 3 == 0 ? (i % 2 ? 0xFF000000u : 0u) : 0x01000000u * i + 0x10203u * i;
      const auto* src = reinterpret_cast<const std::uint8_t*>(row.data());
      for (const int x : {0, 2, -2})
        for (const int y : {0, 1, 2, -1}) {
          Surface plain(width, 2), with_copy(width, 2);
          plain.Fill(0x112233);
          with_copy.Fill(0x112233);
          std::vector<std::uint32_t> copy(row.size(), 0xDEADBEEFu);
          plain.DrawKeyedRow(x, y, src, width);
          with_copy.DrawKeyedRow(x, y, src, width, reinterpret_cast<std::uint8_t*>(copy.data()));
          EXPECT_EQ(copy, row) << width << " x " << x << " y " << y;
          for (int r = 0; r < 2; ++r)
            for (int px = 0; px < width; ++px) {
              const int from = px - x;  // the source pixel that lands here, if any
              const std::uint32_t sp = r == y && from >= 0 && from < width ? row[static_cast<std::size_t>(from)] : 0;
              const std::uint32_t want = (sp & 0x00FFFFFFu) == 0 ? 0x112233u : sp;
              ASSERT_EQ(plain.Pixel(px, r), want & 0x00FFFFFFu) << width << " x " << x << " y " << y << " at " << px;
              ASSERT_EQ(with_copy.Pixel(px, r), want & 0x00FFFFFFu)
                  << width << " x " << x << " y " << y << " at " << px;
            }
        }
    }
}

// A row put onto black is what a clear and the keyed draw from x = 0 make,
// whatever the row held before, with the whole source row copied (or with no
// copy asked for, not); a row outside the surface is only copied. Every
// route, vector widths and remainders.
TEST(Surface, KeyedRowOnBlackEqualsClearAndKeyedDraw) {
  for (const VectorLevel level : SupportedVectorLevels())
    for (const int width : {4, 8, 13, 1024}) {
      const ScopedVectorLevel route(level);
      SCOPED_TRACE(VectorLevelName(level));
      std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
      for (int i = 0; i < width; ++i)
        row[static_cast<std::size_t>(i)] = i % 3 == 0 ? (i % 2 ? 0xFF000000u : 0u) : 0x01000000u * i + 0x10203u * i;
      const auto* src = reinterpret_cast<const std::uint8_t*>(row.data());
      for (const int y : {0, 1, 2, -1}) {
        Surface want(width, 2), got(width, 2);
        want.Fill(0);
        want.DrawKeyedRow(0, y, src, width);
        got.Fill(0x112233);
        if (y != 0) std::memset(got.Row(0), 0, 4 * static_cast<std::size_t>(width));
        if (y != 1) std::memset(got.Row(1), 0, 4 * static_cast<std::size_t>(width));
        Surface uncopied = got;
        std::vector<std::uint32_t> copy(row.size(), 0xDEADBEEFu);
        got.PutKeyedRowOnBlack(y, src, reinterpret_cast<std::uint8_t*>(copy.data()));
        uncopied.PutKeyedRowOnBlack(y, src, nullptr);
        EXPECT_EQ(copy, row) << width << " y " << y;
        for (int r = 0; r < 2; ++r) {
          ASSERT_EQ(std::memcmp(got.Row(r), want.Row(r), 4 * static_cast<std::size_t>(width)), 0)
              << width << " y " << y << " row " << r;
          ASSERT_EQ(std::memcmp(uncopied.Row(r), want.Row(r), 4 * static_cast<std::size_t>(width)), 0)
              << width << " y " << y << " row " << r << " without a copy";
        }
      }
    }
}

// Each row's mark: 0 none, 1 a span of the presentation pass, 2 rewritten.
std::vector<int> Marked(const Surface& s) {
  std::vector<int> out;
  for (const RowChange& c : s.RowChanges()) out.push_back(c.rewritten ? 2 : c.right > c.left ? 1 : 0);
  return out;
}

// A surface's pixels as the RGBA rows its mirror holds.
std::vector<std::uint8_t> AsRgba(const Surface& s) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      const std::uint8_t* p = s.Row(y) + 4 * x;
      out.insert(out.end(), {p[2], p[1], p[0], 255});
    }
  return out;
}

// Tracked rows: a row put again with the same pixels stays unmarked, one
// that differs by one byte (wherever in the row: vector part or remainder)
// gets a span around that pixel (a few pixels wide; wider after a second
// change elsewhere in the row), with the same pixels as untracked, copied or
// not, and the changed pixels written to the RGBA mirror; Row(), Fill and a
// lock mark rows as rewritten.
TEST(Surface, TrackedRowsAreMarkedWhereTheyMayHaveChanged) {
  for (const VectorLevel level : SupportedVectorLevels())
    for (const int width : {4, 13, 1024})
      for (const bool with_copy : {true, false}) {
        const ScopedVectorLevel route(level);
        SCOPED_TRACE(VectorLevelName(level));
        std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
        for (int i = 0; i < width; ++i) row[static_cast<std::size_t>(i)] = i % 3 == 0 ? 0xFF000000u : 0x10203u * i;
        std::vector<std::uint32_t> copy(row.size());
        auto* copy_bytes = with_copy ? reinterpret_cast<std::uint8_t*>(copy.data()) : nullptr;
        Surface tracked(width, 3), plain(width, 3);
        std::vector<std::uint8_t> mirror(std::size_t{4} * 3 * width, 0);
        tracked.TrackRowChanges();
        EXPECT_EQ(Marked(tracked), std::vector<int>(3, 2));
        for (int y = 0; y < 3; ++y)
          tracked.PutKeyedRowOnBlack(y, reinterpret_cast<const std::uint8_t*>(row.data()), copy_bytes);
        tracked.ClearRowChanges();
        EXPECT_EQ(Marked(tracked), std::vector<int>(3, 0));
        mirror = AsRgba(tracked);
        tracked.MirrorRgba(mirror.data());
        for (const int at : {0, width - 1, width / 2}) {  // one pixel of row 1 changes
          std::vector<std::uint32_t> changed = row;
          changed[static_cast<std::size_t>(at)] ^= 0x00000100u;
          for (int y = 0; y < 3; ++y) {
            const auto* src = reinterpret_cast<const std::uint8_t*>(y == 1 ? changed.data() : row.data());
            tracked.PutKeyedRowOnBlack(y, src, copy_bytes);
            plain.PutKeyedRowOnBlack(y, src, copy_bytes);
            if (with_copy) {
              EXPECT_EQ(copy, y == 1 ? changed : row);
            }
          }
          EXPECT_EQ(Marked(tracked), (std::vector<int>{0, 1, 0})) << width << " at " << at;
          const RowChange span = tracked.RowChanges()[1];
          EXPECT_TRUE(span.left <= at && at < span.right && span.right <= width && span.right - span.left <= 16)
              << width << " at " << at << ": " << span.left << ".." << span.right;
          for (int y = 0; y < 3; ++y)  // read through a const reference: Row() would mark
            EXPECT_EQ(std::memcmp(std::as_const(tracked).Row(y), plain.Row(y), 4 * static_cast<std::size_t>(width)), 0);
          EXPECT_EQ(mirror, AsRgba(tracked)) << width << " at " << at;
          // Back as before, without clearing: the span takes in both changes.
          tracked.PutKeyedRowOnBlack(1, reinterpret_cast<const std::uint8_t*>(row.data()), copy_bytes);
          EXPECT_EQ(tracked.RowChanges()[1].left, span.left);
          EXPECT_EQ(tracked.RowChanges()[1].right, span.right);
          changed = row;
          changed[0] ^= 0x00010000u;
          tracked.PutKeyedRowOnBlack(1, reinterpret_cast<const std::uint8_t*>(changed.data()), copy_bytes);
          EXPECT_EQ(tracked.RowChanges()[1].left, 0);
          EXPECT_EQ(tracked.RowChanges()[1].right, span.right);
          tracked.PutKeyedRowOnBlack(1, reinterpret_cast<const std::uint8_t*>(row.data()), copy_bytes);
          EXPECT_EQ(mirror, AsRgba(tracked)) << width << " at " << at;
          tracked.ClearRowChanges();
        }
        tracked.Row(2);
        EXPECT_EQ(Marked(tracked), (std::vector<int>{0, 0, 2}));
        // A put onto a rewritten row leaves it rewritten, its change in the span.
        std::vector<std::uint32_t> changed = row;
        changed[0] ^= 0x00000100u;
        tracked.PutKeyedRowOnBlack(2, reinterpret_cast<const std::uint8_t*>(changed.data()), copy_bytes);
        EXPECT_EQ(Marked(tracked), (std::vector<int>{0, 0, 2}));
        EXPECT_EQ(tracked.RowChanges()[2].left, 0);
        EXPECT_GE(tracked.RowChanges()[2].right, 1);
        tracked.ClearRowChanges();
        tracked.Fill(0);
        EXPECT_EQ(Marked(tracked), std::vector<int>(3, 2));
        tracked.ClearRowChanges();
        LockedBits bits;
        ASSERT_TRUE(tracked.Lock(bits));
        tracked.Unlock();
        EXPECT_EQ(Marked(tracked), std::vector<int>(3, 2));
        EXPECT_TRUE(plain.RowChanges().empty());
      }
}

TEST(Surface, LockYieldsMemoryAndPitchAndRefusesASecondLock) {
  Surface s(8, 8, 4096 + 512);
  LockedBits bits;
  ASSERT_TRUE(s.Lock(bits));
  EXPECT_EQ(bits.pitch, 4096 + 512);
  EXPECT_EQ(bits.bits, s.Row(0));
  LockedBits again;
  EXPECT_FALSE(s.Lock(again));
  s.Unlock();
  EXPECT_TRUE(s.Lock(again));
  s.Unlock();
}

}  // namespace
}  // namespace quelm::platform

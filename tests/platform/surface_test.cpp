#include <gtest/gtest.h>
#include <cstring>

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

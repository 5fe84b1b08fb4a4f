#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/cpu_features.h"
#include "platform/y4m.h"

namespace quelm::platform {
namespace {

// BT.709 limited range, worked out in floating point.
YCbCr Reference(int b, int g, int r) {
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(v)); };
  return {byte(16 + y * 219 / 255), byte(128 + (b - y) / 1.8556 * 224 / 255), byte(128 + (r - y) / 1.5748 * 224 / 255)};
}

TEST(Y4m, ColoursConvertAsBt709LimitedRange) {
  struct Case {
    std::uint8_t b, g, r;
    YCbCr want;
  };
  const Case cases[] = {
      {0, 0, 0, {16, 128, 128}},  {255, 255, 255, {235, 128, 128}}, {0, 0, 255, {63, 102, 240}},
      {0, 255, 0, {173, 42, 26}}, {255, 0, 0, {32, 240, 118}},      {255, 255, 0, {188, 154, 16}},
  };
  for (const Case& c : cases) {
    const YCbCr got = BgrxToYCbCr(c.b, c.g, c.r);
    EXPECT_EQ(got.y, c.want.y) << int(c.b) << "," << int(c.g) << "," << int(c.r);
    EXPECT_EQ(got.cb, c.want.cb) << int(c.b) << "," << int(c.g) << "," << int(c.r);
    EXPECT_EQ(got.cr, c.want.cr) << int(c.b) << "," << int(c.g) << "," << int(c.r);
  }
  // Every grey stays grey, and no colour is more than one step off the exact conversion.
  for (int v = 0; v < 256; ++v) {
    const YCbCr grey =
        BgrxToYCbCr(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v));
    EXPECT_EQ(grey.cb, 128);
    EXPECT_EQ(grey.cr, 128);
  }
  for (int b = 0; b < 256; b += 15)
    for (int g = 0; g < 256; g += 15)
      for (int r = 0; r < 256; r += 15) {
        const YCbCr got =
            BgrxToYCbCr(static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r));
        const YCbCr want = Reference(b, g, r);
        ASSERT_LE(std::abs(got.y - want.y), 1);
        ASSERT_LE(std::abs(got.cb - want.cb), 1);
        ASSERT_LE(std::abs(got.cr - want.cr), 1);
      }
}

// Planes in order Y, Cb, Cr, rows top to bottom, honouring the source pitch.
TEST(Y4m, FrameLayout) {
  EXPECT_EQ(Y4mHeader(1024, 768, 60), "YUV4MPEG2 W1024 H768 F60:1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n");
  const int pitch = 3 * 4 + 8;  // 3 x 2 pixels with padding the frame must skip
  std::vector<std::uint8_t> bgrx(static_cast<std::size_t>(pitch) * 2, 0xAA);
  const std::uint8_t pixels[6][3] = {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {9, 9, 9}};
  for (int i = 0; i < 6; ++i)
    for (int c = 0; c < 3; ++c) bgrx[static_cast<std::size_t>((i / 3) * pitch + (i % 3) * 4 + c)] = pixels[i][c];
  std::vector<std::uint8_t> frame;
  BgrxToY4mFrame(bgrx.data(), 3, 2, pitch, frame);
  ASSERT_EQ(frame.size(), Y4mFrameBytes(3, 2));
  EXPECT_EQ(std::string(frame.begin(), frame.begin() + 6), "FRAME\n");
  for (int i = 0; i < 6; ++i) {
    const YCbCr want = BgrxToYCbCr(pixels[i][0], pixels[i][1], pixels[i][2]);
    EXPECT_EQ(frame[6 + i], want.y) << i;
    EXPECT_EQ(frame[6 + 6 + i], want.cb) << i;
    EXPECT_EQ(frame[6 + 12 + i], want.cr) << i;
  }
}

// The frame conversion, on every route the processor allows (portable, AVX2,
// AVX-512), gives for every one of the 2^24 colours exactly what the
// per-pixel formula gives.
TEST(Y4m, FrameConversionMatchesThePixelFormulaForEveryColour) {
  std::vector<std::uint8_t> picture(256 * 256 * 4), frame;
  for (const VectorLevel level : SupportedVectorLevels()) {
    const ScopedVectorLevel route(level);
    long wrong = 0;
    for (int r = 0; r < 256; ++r) {
      for (int g = 0; g < 256; ++g)
        for (int b = 0; b < 256; ++b) {
          std::uint8_t* p = &picture[static_cast<std::size_t>((g * 256 + b) * 4)];
          p[0] = static_cast<std::uint8_t>(b), p[1] = static_cast<std::uint8_t>(g), p[2] = static_cast<std::uint8_t>(r);
          p[3] = static_cast<std::uint8_t>(r ^ b);  // the unused byte must not count
        }
      BgrxToY4mFrame(picture.data(), 256, 256, 256 * 4, frame);
      const std::uint8_t* y = frame.data() + 6;
      for (int i = 0; i < 256 * 256; ++i) {
        const YCbCr c = BgrxToYCbCr(static_cast<std::uint8_t>(i & 255), static_cast<std::uint8_t>(i >> 8),
                                    static_cast<std::uint8_t>(r));
        wrong += (y[i] != c.y) + (y[65536 + i] != c.cb) + (y[2 * 65536 + i] != c.cr);
      }
    }
    EXPECT_EQ(wrong, 0) << VectorLevelName(level);
  }
}

// Rows of every width up to 200 run the wide loops and what is left of each
// row through the narrower ones: on every route, all give the formula's bytes.
TEST(Y4m, EveryRowWidthMatchesThePixelFormula) {
  std::vector<std::uint8_t> picture, frame;
  for (const VectorLevel level : SupportedVectorLevels()) {
    const ScopedVectorLevel route(level);
    std::uint32_t seed = 12345;
    for (int width = 1; width <= 200; ++width) {
      const int height = 2, pitch = width * 4 + 12;
      picture.resize(static_cast<std::size_t>(pitch) * height);
      for (std::uint8_t& byte : picture) byte = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
      BgrxToY4mFrame(picture.data(), width, height, pitch, frame);
      const std::size_t plane = static_cast<std::size_t>(width) * height;
      long wrong = 0;
      for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
          const std::uint8_t* p = &picture[static_cast<std::size_t>(row * pitch + 4 * x)];
          const YCbCr want = BgrxToYCbCr(p[0], p[1], p[2]);
          const std::size_t at = 6 + static_cast<std::size_t>(row * width + x);
          wrong += (frame[at] != want.y) + (frame[at + plane] != want.cb) + (frame[at + 2 * plane] != want.cr);
        }
      EXPECT_EQ(wrong, 0) << VectorLevelName(level) << ", width " << width;
    }
  }
}

}  // namespace
}  // namespace quelm::platform

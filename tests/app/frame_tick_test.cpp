/*
 * Ticks a form on the headless display and checks what reaches the presented surface. The stages
 * draw into the scene's frame buffer, and PresentFrame brings that to the back surface, by way of
 * a work surface unless that one is steady. The fault tests tick once or more for a good frame,
 * set a fault on the display and tick again. Further tests switch the display mode in mid-run and
 * read the frame-rate line back from the screen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/presentation.h"
#include "form_fixture.h"
#include "platform/text_canvas.h"

namespace quelm {
namespace {

// A stand-in for the scene: a picture that differs from tick to tick and
// is nowhere black, so that any stale or missing copy shows.
SceneRequests PatternStages(SceneState& s) {
  // From a start of 0 the first tick draws with 1. Blue then moves by one from tick to tick, so
  // two successive pictures differ at every pixel. CurtainTick is left alone, so a test of the
  // scene's own progress needs a form with the real stages.
  ++s.SwingAngle;
  for (int y = 0; y < kFrameHeight; ++y) {
    std::uint8_t* row = s.Row(y);
    for (int x = 0; x < kFrameWidth; ++x) {
      row[4 * x + 0] = static_cast<std::uint8_t>(x + s.SwingAngle);
      row[4 * x + 1] = static_cast<std::uint8_t>(y);
      // The set top bit keeps red at 128 or more whatever the angle, so a pixel is not black even
      // where blue and green are both 0.
      row[4 * x + 2] = static_cast<std::uint8_t>(0x80 | s.SwingAngle);
      row[4 * x + 3] = 0;
    }
  }
  return {};
}

// Compares whole pixels, fourth byte included, and goes through Row so that padding behind a row
// is passed over. The surface has to be at least as large as the frame.
bool ShowsFrame(const platform::Surface& presented, const FrameBuffer& frame) {
  for (int y = 0; y < kFrameHeight; ++y)
    if (std::memcmp(presented.Row(y), frame.data() + y * kFrameStride, kFrameStride) != 0) return false;
  return true;
}

// Packs the rows without their pitch padding, into a copy that later ticks cannot change.
std::vector<std::uint8_t> Snapshot(const platform::Surface& s) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < s.Height(); ++y) out.insert(out.end(), s.Row(y), s.Row(y) + s.Width() * 4);
  return out;
}

FormOptions Pattern() {
  FormOptions options;
  options.scene_stages = &PatternStages;
  return options;
}

// GoogleTest builds a new fixture for each test, so a fault set in one does not carry over into
// the next.
struct FrameTick : ::testing::Test {
  testing::HeadlessForm f{Pattern()};
  void SetUp() override { f.form.Show(); }
};

TEST_F(FrameTick, ATickThatCannotDrawMovesNothing) {
  testing::HeadlessForm real;  // the intro's own stages
  real.form.Show();
  real.Ticks(3);
  real.display.FailCanDraw(5);
  real.Ticks(5);
  // The five refused ticks leave all three counts at 3, and the next tick goes on with 4, so no
  // curtain step is lost or skipped.
  EXPECT_EQ(real.scene().CurtainTick, 3);
  EXPECT_EQ(real.form.DrawingTicks(), 3);
  EXPECT_EQ(real.display.FlipCount(), 3);
  real.Ticks(1);
  EXPECT_EQ(real.scene().CurtainTick, 4);
}

TEST_F(FrameTick, ALostWorkSurfaceIsMadeAnewAndTheFrameIsComplete) {
  f.Ticks(1);
  const platform::Surface* before = f.form.Offscreen();
  f.display.LoseWorkSurfaces();
  f.Ticks(1);
  EXPECT_NE(f.form.Offscreen(), before);
  EXPECT_FALSE(f.form.Offscreen()->IsLost());
  EXPECT_TRUE(ShowsFrame(f.display.Presented(), f.scene().Frame));
}

TEST_F(FrameTick, ARefusedLockShowsThePreviousFrameAgain) {
  f.Ticks(1);
  const auto first = Snapshot(f.display.Presented());
  f.display.RefuseLocks(1);
  f.Ticks(1);
  // The picture of the first tick is still there whole; had even a part of a newer one been
  // copied, its blue bytes would differ.
  EXPECT_EQ(Snapshot(f.display.Presented()), first);
  EXPECT_FALSE(f.form.Offscreen()->Locked());
  f.Ticks(1);
  EXPECT_TRUE(ShowsFrame(f.display.Presented(), f.scene().Frame));
}

TEST(FrameCopy, HonoursAPitchAbove4096) {
  testing::HeadlessForm f{Pattern()};
  // 320 bytes more than a frame row. A copy made as one block would put row 1 320 bytes too early
  // and row 2 640, so the rows checked below would not match.
  const int pitch = 4096 + 320;
  f.display.SetSurfacePitch(pitch);
  f.form.Show();
  f.Ticks(2);
  const platform::Surface& work = *f.form.Offscreen();
  ASSERT_EQ(work.Pitch(), pitch);
  for (int y : {1, 400, 767})
    EXPECT_EQ(std::memcmp(work.Row(y), f.scene().Frame.data() + y * kFrameStride, kFrameStride), 0) << y;
  EXPECT_TRUE(ShowsFrame(f.display.Presented(), f.scene().Frame));
}

// A steady work surface (its lock never refused) is not copied into: the
// back surface gets what a plain one gives, at the frame's size (put row by
// row, row changes tracked or not) and at another (cleared and drawn).
TEST(FrameCopy, ASteadyWorkSurfaceIsSkippedWithTheSameBackSurface) {
  auto frame = std::make_unique<FrameBuffer>();
  // A row is 1024 pixels, 4 more than a multiple of five, so the black ones move a column to the
  // right with each row: 0, 5, 10 in row 0 and 1, 6, 11 in row 1. A row is also 4096 bytes, so i
  // >> 12 is the row number; without it the other values would repeat from row to row.
  for (std::size_t i = 0; i < frame->size(); ++i)  // black at every fifth pixel
    (*frame)[i] = (i / 4) % 5 == 0 ? 0 : static_cast<std::uint8_t>(i * 7 + (i >> 12));
  struct Case {
    int width, height;
    bool tracked;
  };
  for (const Case c :
       {Case{kFrameWidth, kFrameHeight, false}, Case{kFrameWidth, kFrameHeight, true}, Case{800, 600, false}}) {
    platform::Surface plain_work(kFrameWidth, kFrameHeight), steady_work(kFrameWidth, kFrameHeight);
    steady_work.SetSteady();
    platform::Surface plain_back(c.width, c.height), steady_back(c.width, c.height);
    // A start colour other than black shows up pixels that are left unwritten, also where the
    // frame is black.
    plain_back.Fill(0x123456);
    steady_back.Fill(0x123456);
    if (c.tracked) steady_back.TrackRowChanges();
    EXPECT_TRUE(PresentFrame(*frame, plain_work, plain_back));
    EXPECT_TRUE(PresentFrame(*frame, steady_work, steady_back));
    EXPECT_EQ(Snapshot(steady_back), Snapshot(plain_back)) << c.width << " tracked " << c.tracked;
    EXPECT_TRUE(ShowsFrame(plain_work, *frame));
    // Still all zero, so nothing was copied into it.
    EXPECT_EQ(Snapshot(steady_work), std::vector<std::uint8_t>(std::size_t{4} * kFrameWidth * kFrameHeight, 0));
    EXPECT_FALSE(steady_work.Locked());
  }
}

TEST(ModeSwitch, FinalisesAndInitialisesOnceAndKeepsTheScene) {
  testing::HeadlessForm f;
  f.form.Show();
  f.Ticks(50);
  f.Key(platform::kVkF2);
  const SceneState& s = f.scene();
  // A byte copy of the whole record, tables and frame buffer included, so that a change made by
  // the switch fails the memcmp below. F2 has moved a flag off its start value, so resetting the
  // flags would show too.
  std::vector<std::uint8_t> before(sizeof(SceneState));
  std::memcpy(before.data(), &s, sizeof(SceneState));
  const int inits = f.display.InitializeCount(), finals = f.display.FinalizeCount();
  f.Key(platform::kVkSpace);
  EXPECT_EQ(f.display.InitializeCount() - inits, 1);
  EXPECT_EQ(f.display.FinalizeCount() - finals, 1);
  EXPECT_FALSE(f.display.Settings().full_screen);
  EXPECT_EQ(std::memcmp(before.data(), &s, sizeof(SceneState)), 0);
  f.Ticks(1);
  EXPECT_EQ(s.CurtainTick, 51);
  f.Key(platform::kVkReturn, platform::kAlt);
  EXPECT_TRUE(f.display.Settings().full_screen);
  f.Ticks(1);
  EXPECT_EQ(s.CurtainTick, 52);
}

TEST(ModeSwitch, WindowSettingsOnASmallDesktop) {
  testing::HeadlessForm f;
  f.display.SetDesktopSize(800, 600);
  f.form.Show();
  EXPECT_TRUE(f.display.Settings().full_screen);
  EXPECT_FALSE(f.display.Settings().cursor_visible);
  f.Key(platform::kVkSpace);
  const platform::DisplaySettings& w = f.display.Settings();
  // The client area keeps its size and is centred: (800 - 1024) / 2 = -112 and (600 - 768) / 2 =
  // -84, so it hangs over the desktop on every side.
  EXPECT_EQ(w.left, -112);
  EXPECT_EQ(w.top, -84);
  EXPECT_EQ(w.client_width, 1024);
  EXPECT_EQ(w.client_height, 768);
  EXPECT_TRUE(w.cursor_visible);
  EXPECT_EQ(f.display.Caption(), ".oO Quelm Oo.");
}

TEST(FrameRateLine, ReadsTheRateWhiteOnBlackAtTheTopLeft) {
  EXPECT_EQ(FrameRateText(60), "1024 x 768 x 32 / 60 FPS");
  testing::HeadlessForm f{Pattern()};
  f.form.Show();
  f.Key(platform::kVkF1);
  f.Ticks(1);
  // During the first second the rate is 0.
  platform::Surface expected(1024, 768);
  platform::TextCanvas canvas(expected);
  canvas.font_colour = 0xFFFFFF;
  canvas.brush_colour = 0x000000;
  canvas.TextOut(0, 0, "1024 x 768 x 32 / 0 FPS");
  const int w = platform::TextCanvas::TextWidth("1024 x 768 x 32 / 0 FPS");
  const int h = platform::TextCanvas::TextHeight();
  int white = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = f.display.Presented().Pixel(x, y);
      ASSERT_EQ(p, expected.Pixel(x, y)) << x << "," << y;
      white += p == 0xFFFFFF;
    }
  // Keeps two blank lines from passing as equal.
  EXPECT_GT(white, 50);
  // Beside and below the line the frame shows through.
  EXPECT_EQ(f.display.Presented().Pixel(w, 0), f.scene().Frame[4 * w] | f.scene().Frame[4 * w + 1] << 8 |
                                                   static_cast<std::uint32_t>(f.scene().Frame[4 * w + 2]) << 16);

  f.Ticks(130);  // paced at 60 a second: two windows have ended
  EXPECT_EQ(f.form.Timer().FrameRate(), 60);
  platform::Surface line(1024, 768);
  DrawFrameRateLine(line, 60);
  for (int x = 0; x < platform::TextCanvas::TextWidth(FrameRateText(60)); ++x)
    EXPECT_EQ(f.display.Presented().Pixel(x, 5), line.Pixel(x, 5)) << x;
}

}  // namespace
}  // namespace quelm

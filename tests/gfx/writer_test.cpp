// The text pages: rasteriser, fade routines and the page cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/writer.h"
#include "scene/scene_state.h"
#include "support/golden.h"

namespace quelm {
namespace {

constexpr int kPageBytes = 13 * 81 + 1;  // 1,054

// A font in which every glyph but the blank space is a solid block of ink 255
// (raster value 250), and a text of pages filled with one character.
struct SolidSources {
  std::vector<std::uint8_t> font = std::vector<std::uint8_t>(kWriterFontSize, 5);
  std::vector<std::uint8_t> order;
  std::vector<std::uint8_t> text;

  explicit SolidSources(int pages, char fill = 'A') {
    const std::string o = " ABC";
    order.assign(o.begin(), o.end());
    for (int y = 0; y < kWriterCellHeight; ++y)
      for (int x = kWriterCellWidth; x < 95 * kWriterCellWidth; ++x) font[y * kWriterFontStride + x] = 255;
    for (int p = 0; p < pages; ++p) {
      for (int line = 0; line < 13; ++line) {
        text.insert(text.end(), 80, static_cast<std::uint8_t>(fill));
        text.push_back(kLineEnd);
      }
      text.push_back(kPageEnd);
    }
    text.push_back(kTextEnd);
  }
  WriterSources sources() const { return {text, font, order}; }
};

struct Bgr {
  std::uint8_t b, g, r;
};
constexpr Bgr kBackdrop{34, 0, 0};

void FillRows(SceneState& s, int from, int to, Bgr c) {
  for (int y = from; y < to; ++y) {
    std::uint8_t* p = s.Row(y);
    for (int x = 0; x < kFrameWidth; ++x) p[4 * x] = c.b, p[4 * x + 1] = c.g, p[4 * x + 2] = c.r, p[4 * x + 3] = 0;
  }
}

Bgr PixelAt(const SceneState& s, int x, int y) {
  const std::uint8_t* p = s.Row(y) + 4 * x;
  return {p[0], p[1], p[2]};
}

bool operator==(Bgr a, Bgr b) { return a.b == b.b && a.g == b.g && a.r == b.r; }
std::ostream& operator<<(std::ostream& os, Bgr c) {
  return os << "(" << int(c.b) << ", " << int(c.g) << ", " << int(c.r) << ")";
}

// Rows of the frame (in from..to) that differ from the backdrop.
std::vector<int> ChangedRows(const SceneState& s, int from, int to) {
  std::vector<int> rows;
  for (int y = from; y < to; ++y) {
    const std::uint8_t* p = s.Row(y);
    for (int x = 0; x < kFrameWidth; ++x) {
      if (p[4 * x] != kBackdrop.b || p[4 * x + 1] != kBackdrop.g || p[4 * x + 2] != kBackdrop.r || p[4 * x + 3] != 0) {
        rows.push_back(y);
        break;
      }
    }
  }
  return rows;
}

std::unique_ptr<SceneState> FreshWriter() {
  auto s = MakeSceneState();
  Fill_Writer_Tables(*s);
  s->WriterCursor = 0;
  return s;
}

TEST(WriterTables, DropTableDeceleratesToRest) {
  auto s = FreshWriter();
  const auto& drop = s->WriterDropTable;
  EXPECT_EQ(drop[0], 700);
  EXPECT_EQ(drop[1], 683);
  EXPECT_EQ(drop[32], 205);
  EXPECT_EQ(drop[62], 1);
  for (int k = 63; k < 128; ++k) EXPECT_EQ(drop[k], 0) << k;
  for (int k = 1; k < 128; ++k) EXPECT_LE(drop[k], drop[k - 1]) << k;
  for (int j = 0; j < kWriterHeight; ++j) EXPECT_EQ(s->WriterRowDelay[j], j + 128) << j;
}

TEST(IntroWriter, PagesRunInOrderAndWrapAfterTheLast) {
  auto s = FreshWriter();
  Intro_Writer(*s);
  const WriterRaster first = s->WriterBitmap;
  EXPECT_EQ(s->WriterCursor, kPageBytes);
  EXPECT_EQ(s->WriterState, kWriterFadeIn);
  for (int page = 2; page <= 5; ++page) {
    Intro_Writer(*s);
    EXPECT_EQ(s->WriterCursor, page * kPageBytes) << page;
    EXPECT_NE(s->WriterBitmap, first) << page;
  }
  // The cursor now rests on the final byte 0: the next call starts over.
  Intro_Writer(*s);
  EXPECT_EQ(s->WriterCursor, kPageBytes);
  EXPECT_EQ(s->WriterBitmap, first);
}

// A byte the order does not hold takes a blank 12-pixel column; ink 255
// lands as 250, background as 0; the thirteenth line fills rows 240..259.
TEST(IntroWriter, ByteOutsideTheOrderTakesABlankColumn) {
  for (const std::uint8_t odd : {std::uint8_t{127}, std::uint8_t{4}, std::uint8_t{3}}) {
    SolidSources src(1, ' ');
    for (const int line : {0, 12}) {
      std::uint8_t* at = src.text.data() + line * 81;
      at[0] = 'A', at[1] = odd, at[2] = 'B';
    }
    auto s = FreshWriter();
    s->WriterBitmap.fill(77);
    Intro_Writer(*s, src.sources());
    EXPECT_EQ(s->WriterCursor, kPageBytes) << int(odd);
    for (const int row : {0, 19, 240, 259}) {
      const std::uint8_t* r = s->WriterBitmap.data() + row * kWriterWidth;
      EXPECT_EQ(r[0], 250) << int(odd) << " row " << row;
      EXPECT_EQ(r[11], 250);
      EXPECT_TRUE(std::all_of(r + 12, r + 24, [](std::uint8_t v) { return v == 0; })) << int(odd) << " row " << row;
      EXPECT_EQ(r[24], 250);
      EXPECT_EQ(r[36], 0);
    }
    const std::uint8_t* mid = s->WriterBitmap.data() + 20 * kWriterWidth;
    EXPECT_TRUE(std::all_of(mid, mid + 220 * kWriterWidth, [](std::uint8_t v) { return v == 0; }));
  }
}

// One ink pixel of grey 146 at raster (0, 0), drawn by one routine over a
// known frame pixel.
struct LonePixel {
  std::unique_ptr<SceneState> s = FreshWriter();
  explicit LonePixel(Bgr under, bool shadow_on = false) {
    s->WriterBitmap.fill(0);
    s->WriterBitmap[0] = 146;
    s->ShadowWriter = shadow_on;
    FillRows(*s, 0, kFrameHeight, kBackdrop);
    std::uint8_t* p = s->Row(kBandTop + kWriterTop) + 4 * kWriterLeft;
    p[0] = under.b, p[1] = under.g, p[2] = under.r;
  }
  // Fade-in with every row at countdown t (0 = at rest, level 64).
  void FadeIn(int t) {
    s->WriterRowDelay.fill(t);
    Display_Writer_Text_Fade_On(*s, BandOf(s->View()), s->ShadowWriter);
  }
  void FadeOut(int level) {
    s->WriterFadeLevel = level;
    Display_Writer_Text_Fade_Off(*s, BandOf(s->View()), s->ShadowWriter);
  }
};

TEST(WriterFade, BlendMovesTowardsTheGreyAndTruncatesTowardsZero) {
  enum Phase { kIn, kOut };
  struct Case {
    Phase phase;
    int arg;  // countdown for the fade-in, level for the fade-out
    Bgr under;
    Bgr expected;
  };
  const Case cases[] = {
      {kIn, 0, {34, 200, 0}, {146, 146, 146}},    // level 64: exactly the grey
      {kIn, 64, {34, 200, 201}, {90, 173, 174}},  // level 32: 34 + 112*32/64, 200 - 54*32/64, 201 - 27
      {kIn, 63, {34, 200, 201}, {90, 173, 174}},  // (128 - 63) div 2 is 32 too
      {kOut, 128, {34, 200, 0}, {146, 146, 146}}, {kOut, 64, {34, 200, 201}, {90, 173, 174}},
      {kOut, 1, {34, 200, 0}, {34, 200, 1}},  // within 1 of what lay beneath
  };
  for (const Case& c : cases) {
    LonePixel lp(c.under);
    if (c.phase == kIn) {
      lp.FadeIn(c.arg);
    } else {
      lp.FadeOut(c.arg);
    }
    EXPECT_EQ(PixelAt(*lp.s, kWriterLeft, kBandTop + kWriterTop), c.expected)
        << "phase " << c.phase << " arg " << c.arg;
  }
}

// The shadow per phase, at (36, 258) for the raster pixel (0, 0), and not a
// single byte of it with the toggle off. Nothing else in the frame changes.
TEST(WriterFade, ShadowFollowsThePhaseAndTheToggle) {
  enum Phase { kIn, kHold, kOut };
  struct Case {
    Phase phase;
    int level;
    std::uint8_t shadow_on;
    int shadow;  // -1: no shadow drawn
  };
  const Case cases[] = {
      {kIn, 64, 1, 8},  {kHold, 0, 1, 8}, {kOut, 128, 1, 4}, {kOut, 127, 1, 3},  {kOut, 96, 1, 3}, {kOut, 95, 1, 2},
      {kOut, 64, 1, 2}, {kOut, 63, 1, 1}, {kOut, 32, 1, 1},  {kOut, 31, 1, 0},   {kOut, 17, 1, 0}, {kOut, 16, 1, -1},
      {kOut, 1, 1, -1}, {kIn, 64, 0, -1}, {kHold, 0, 0, -1}, {kOut, 128, 0, -1},
  };
  for (const Case& c : cases) {
    LonePixel lp(kBackdrop, c.shadow_on);
    SceneState& s = *lp.s;
    switch (c.phase) {
      case kIn:
        lp.FadeIn(0);
        break;
      case kHold:
        Display_Writer_Text(s, BandOf(s.View()), s.ShadowWriter);
        break;
      case kOut:
        lp.FadeOut(c.level);
        break;
    }
    const std::string what = "phase " + std::to_string(c.phase) + " level " + std::to_string(c.level) + " shadow " +
                             std::to_string(c.shadow_on);
    if (c.shadow >= 0) {
      const auto v = static_cast<std::uint8_t>(c.shadow);
      EXPECT_EQ(PixelAt(s, 36, 258), (Bgr{v, v, v})) << what;
    }
    // Blank out the two expected pixels; the rest must be untouched backdrop.
    std::uint8_t* text = s.Row(254) + 4 * 32;
    text[0] = kBackdrop.b, text[1] = kBackdrop.g, text[2] = kBackdrop.r;
    std::uint8_t* shade = s.Row(258) + 4 * 36;
    if (c.shadow >= 0) shade[0] = kBackdrop.b, shade[1] = kBackdrop.g, shade[2] = kBackdrop.r;
    EXPECT_TRUE(ChangedRows(s, 0, kFrameHeight).empty()) << what;
  }
}

// Runs the cycle tick by tick over the backdrop, noting after each tick
// whether anything was drawn and the cycle's state.
struct TickLog {
  bool drew;
  std::vector<int> rows;
  Bgr first;  // column 32 of the first changed row
  std::int32_t state, hold, fade, cursor;
};

std::vector<TickLog> RunCycle(SceneState& s, const WriterSources& src, int ticks) {
  std::vector<TickLog> log;
  for (int tick = 1; tick <= ticks; ++tick) {
    FillRows(s, 230, 540, kBackdrop);
    Writer_Page_Cycle(s, BandOf(s.View()), s.ShadowWriter, src);
    const std::vector<int> rows = ChangedRows(s, 230, 540);
    const Bgr first = rows.empty() ? kBackdrop : PixelAt(s, kWriterLeft, rows.front());
    log.push_back({!rows.empty(), rows, first, s.WriterState, s.WriterHold, s.WriterFadeLevel, s.WriterCursor});
  }
  return log;
}

TEST(WriterCycle, PageTiming) {
  const SolidSources src(2);
  auto s = FreshWriter();
  s->ShadowWriter = false;
  Intro_Writer(*s, src.sources());
  const std::vector<TickLog> log = RunCycle(*s, src.sources(), 714 + 30);
  auto at = [&](int tick) -> const TickLog& { return log[tick - 1]; };

  for (int tick = 1; tick <= 29; ++tick) EXPECT_FALSE(at(tick).drew) << tick;
  // Call 30: row 0 at level 14, stretched over frame rows 510..523.
  std::vector<int> band(14);
  for (int i = 0; i < 14; ++i) band[i] = 510 + i;
  EXPECT_EQ(at(30).rows, band);
  // 250 over (34, 0, 0) at 14/64: 34 + 216 * 14 / 64 and 250 * 14 / 64, truncated.
  EXPECT_EQ(at(30).first, (Bgr{81, 54, 54}));

  struct Step {
    int tick;
    bool drew;
    std::int32_t state;
  };
  const Step steps[] = {
      {386, true, kWriterFadeIn},  {387, true, kWriterHold},    {585, true, kWriterHold},
      {586, true, kWriterFadeOut}, {713, true, kWriterFadeOut}, {714, false, kWriterFadeIn},
      {743, false, kWriterFadeIn}, {744, true, kWriterFadeIn},
  };
  for (const Step& st : steps) {
    EXPECT_EQ(at(st.tick).drew, st.drew) << st.tick;
    EXPECT_EQ(at(st.tick).state, st.state) << st.tick;
  }
  for (int tick = 715; tick <= 743; ++tick) EXPECT_FALSE(at(tick).drew) << tick;
  EXPECT_EQ(at(744).rows, band);
  // 200 hold ticks, counting the one in which the fade-in ends.
  EXPECT_EQ(at(387).hold, 199);
  EXPECT_EQ(at(585).hold, 1);
  // 128 fade-out levels: 128 drawn in tick 586, 1 in tick 713.
  EXPECT_EQ(at(586).fade, 127);
  EXPECT_EQ(at(713).fade, 0);
  // The page switch moves to the second page.
  EXPECT_EQ(at(713).cursor, kPageBytes);
  EXPECT_EQ(at(714).cursor, 2 * kPageBytes);
  // The tick that ends the fade-in draws the full text over it.
  EXPECT_EQ(at(387).rows.front(), 254);
  EXPECT_EQ(at(387).rows.back(), 513);
}

TEST(WriterCycle, FullTextWhereTheFadeInEnds) {
  const SolidSources src(1);
  auto s = FreshWriter();
  s->ShadowWriter = false;
  Intro_Writer(*s, src.sources());
  RunCycle(*s, src.sources(), 387);
  EXPECT_EQ(PixelAt(*s, 32, 254), (Bgr{250, 250, 250}));
  EXPECT_EQ(PixelAt(*s, 991, 513), (Bgr{250, 250, 250}));
  EXPECT_EQ(PixelAt(*s, 992, 513), kBackdrop);
  EXPECT_EQ(PixelAt(*s, 32, 514), kBackdrop);
}

// Nothing of the rising text or its shadow reaches the colour line at row 533
// or below; the fourth byte of a pixel is never written.
TEST(WriterCycle, FadeInStaysAboveTheLowerColourLine) {
  const SolidSources src(1);
  auto s = FreshWriter();
  Intro_Writer(*s, src.sources());
  FillRows(*s, 0, kFrameHeight, kBackdrop);
  for (int tick = 1; tick <= 386; ++tick) {
    Writer_Page_Cycle(*s, BandOf(s->View()), s->ShadowWriter, src.sources());
    ASSERT_EQ(s->WriterState, kWriterFadeIn);
  }
  EXPECT_TRUE(ChangedRows(*s, 533, kFrameHeight).empty());
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) ASSERT_EQ(s->Row(y)[4 * x + 3], 0) << x << ", " << y;
}

TEST(WriterCycle, PageOfSpacesDrawsNothingForAWholeCycle) {
  const SolidSources src(1, ' ');
  auto s = FreshWriter();
  Intro_Writer(*s, src.sources());
  const std::vector<TickLog> log = RunCycle(*s, src.sources(), 714);
  EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const TickLog& t) { return t.drew; }));
  EXPECT_EQ(log.back().state, kWriterFadeIn);
  EXPECT_EQ(log.back().cursor, kPageBytes);  // wrapped to the only page
}

// Frames of the embedded pages over the backdrop band (rows 234..533).
TEST(WriterGolden, PagesOverTheBackdrop) {
  struct Shot {
    const char* name;
    int page;  // 1..5
    int tick;  // within the page
  };
  const Shot shots[] = {
      {"writer_page1_rising", 1, 90},
      {"writer_page3_hold", 3, 450},
      {"writer_page4_rising", 4, 300},
      {"writer_page5_fading", 5, 650},
  };
  for (const Shot& shot : shots) {
    auto s = FreshWriter();
    s->WriterCursor = (shot.page - 1) * kPageBytes;
    Intro_Writer(*s);
    for (int tick = 1; tick <= shot.tick; ++tick) {
      FillRows(*s, 234, 534, kBackdrop);
      Writer_Page_Cycle(*s, BandOf(s->View()), s->ShadowWriter);
    }
    EXPECT_TRUE(testing::MatchesGolden(shot.name, s->Row(234), kFrameWidth, 300, kFrameStride));
  }
}

}  // namespace
}  // namespace quelm

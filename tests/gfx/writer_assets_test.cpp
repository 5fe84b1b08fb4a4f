// The embedded font strip, glyph order and page text, and the build step
// that refuses a page file outside the limits.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gfx/writer.h"

namespace quelm {
namespace {

// 13 lines of 80 characters plus a line-end byte each, then one page-end byte: 1,054.
constexpr int kPageBytes = 13 * 81 + 1;

// The glyph order as a string. A character's position in it is also the number of its cell in the
// font strip.
std::string Order() {
  const WriterSources src = EmbeddedWriterSources();
  return {src.order.begin(), src.order.end()};
}

// Line n (1-based) of page p (1-based) of the embedded text, without its byte 1.
std::string PageLine(int p, int n) {
  const WriterSources src = EmbeddedWriterSources();
  const auto* at = src.text.data() + (p - 1) * kPageBytes + (n - 1) * 81;
  return {at, at + 80};
}

TEST(WriterAssets, GlyphOrder) {
  std::string expected = " ";
  for (char c = 'A'; c <= 'Z'; ++c) expected += c;
  for (char c = 'a'; c <= 'z'; ++c) expected += c;
  for (char c = '0'; c <= '9'; ++c) expected += c;
  // The 32 punctuation marks follow in ASCII order, which makes 1 + 26 + 26 + 10 + 32 = 95 glyphs
  // in cells 0..94.
  for (char c = '!'; c <= '~'; ++c)
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) expected += c;
  EXPECT_EQ(Order(), expected);
}

TEST(WriterAssets, FontStripLevelsAndMetrics) {
  const auto font = EmbeddedWriterSources().font;
  // An assertion, because the lambda below indexes the strip without a bounds check.
  ASSERT_EQ(font.size(), kWriterFontSize);
  auto at = [&](int cell, int x, int y) { return font[y * kWriterFontStride + cell * kWriterCellWidth + x]; };
  for (int cell = 0; cell < 96; ++cell) {
    for (int y = 0; y < kWriterCellHeight; ++y) {
      for (int x = 0; x < kWriterCellWidth; ++x) {
        const int v = at(cell, x, y);
        // The strip has one cell more than there are glyphs; this last one is all 0, not the
        // background value 5.
        if (cell == 95) {
          ASSERT_EQ(v, 0);
        } else if (cell == 0) {
          ASSERT_EQ(v, 5);
        } else {
          // 5 is the background, which the rasteriser turns into 0; the other seven values are ink
          // levels.
          ASSERT_TRUE(v == 5 || v == 51 || v == 67 || v == 99 || v == 151 || v == 187 || v == 219 || v == 255)
              << "cell " << cell << " value " << v;
        }
      }
    }
  }
  // First and last inked row of each glyph.
  const std::string order = Order();
  // Scans the cell from the top: the first ink found sets top, and later ink keeps moving bottom
  // down. A cell without ink gives -1 for both. The character must be in the order, as its
  // position is used unchecked.
  auto ink_rows = [&](char ch) {
    const int cell = static_cast<int>(order.find(ch));
    int top = -1, bottom = -1;
    for (int y = 0; y < kWriterCellHeight; ++y)
      for (int x = 0; x < kWriterCellWidth; ++x)
        if (at(cell, x, y) != 5) {
          if (top < 0) top = y;
          bottom = y;
        }
    return std::pair{top, bottom};
  };
  struct Metric {
    const char* glyphs;
    int top, bottom;  // -1: not fixed
  };
  // Capitals and most small letters stand on row 15. The tail of Q and the tops of b, d, h, k, l
  // and j are left open. The letters f, i and t are in no group, so their rows are not checked.
  const Metric metrics[] = {
      {"ABCDEFGHIJKLMNOPRSTUVWXYZ", 3, 15},
      {"Q", 3, -1},
      {"0123456789", 2, 15},
      {"acemnorsuvwxz", 5, 15},
      {"gpqy", 5, 19},
      {"bdhkl", -1, 15},
      {"j", -1, 19},
      {"()[]{}", 1, 18},
      {"_", 16, 17},
  };
  for (const Metric& m : metrics) {
    for (const char* g = m.glyphs; *g != 0; ++g) {
      const auto [top, bottom] = ink_rows(*g);
      if (m.top >= 0) {
        EXPECT_EQ(top, m.top) << *g;
      }
      if (m.bottom >= 0) {
        EXPECT_EQ(bottom, m.bottom) << *g;
      }
    }
  }
}

TEST(WriterAssets, PageTextLayout) {
  const auto text = EmbeddedWriterSources().text;
  // 5 * 1054 + 1 = 5271 bytes: the pages lie back to back, and a single text-end byte follows the
  // last one.
  ASSERT_EQ(text.size(), 5u * kPageBytes + 1);
  for (int p = 0; p < 5; ++p) {
    for (int n = 0; n < 13; ++n) EXPECT_EQ(text[p * kPageBytes + n * 81 + 80], kLineEnd);
    EXPECT_EQ(text[p * kPageBytes + 13 * 81], kPageEnd);
  }
  EXPECT_EQ(text.back(), kTextEnd);

  struct Placed {
    int page, line, column;
    const char* words;
  };
  // Page and line count from 1, but the column counts from 0, as it is an offset into the line.
  const Placed placed[] = {
      {1, 11, 19, "------------------------------------------"},
      {1, 13, 27, "Get it before it gets you!"},
      {4, 1, 22, "Here are the secret developer keys:"},
      {4, 3, 13, "Esc / Left Mouse ......................... Quit Intro"},
      {4, 4, 13, "Spacebar ............ Toggle Fullscreen / Window Mode"},
      {4, 6, 13, "F1 ...................... Toggle FPS Counter on / off"},
      {4, 7, 13, "F2 ........... Toggle Shadow Writer Bitplane on / off"},
      {4, 8, 13, "F3 ...................... Toggle Logo Shader on / off"},
      {4, 9, 13, "F4 .................... Toggle Mirror Effect on / off"},
      {4, 11, 5, "Please note that all effects are hand-made. Each pixel is calculated"},
      {4, 12, 5, "and drawn manually without using ANY 2D/3D hardware video functions!"},
      {4, 13, 26, "Oldschool coding rules!"},
  };
  for (const Placed& pl : placed) {
    std::string line(80, ' ');
    // Replaces as many blanks as there are characters in the words, so the line stays 80 long.
    // Comparing whole lines also proves that nothing else stands beside the words.
    line.replace(pl.column, std::string(pl.words).size(), pl.words);
    EXPECT_EQ(PageLine(pl.page, pl.line), line) << "page " << pl.page << " line " << pl.line;
  }
  for (const int blank : {2, 5, 10}) EXPECT_EQ(PageLine(4, blank), std::string(80, ' ')) << blank;
  // The logo of page 1: six lines in columns 8..68 drawn with a few characters.
  for (int n = 1; n <= 6; ++n) {
    const std::string line = PageLine(1, n);
    EXPECT_EQ(line.find_first_not_of(" _./\\:|"), std::string::npos) << n;
    EXPECT_GE(line.find_first_not_of(' '), 8u) << n;
    // A line of blanks alone gives npos, which passes the two checks above but fails this one.
    EXPECT_LE(line.find_last_not_of(' '), 68u) << n;
  }
}

// Runs the page conversion on a file of the given lines; returns its exit
// status and fills `output` with what it printed.
int ConvertPages(const std::string& name, const std::string& content, std::string& output) {
  // One directory per case name keeps the cases' inputs, outputs and logs apart.
  const std::filesystem::path dir = std::filesystem::path(QUELM_BINARY_DIR) / "writer-pages-check" / name;
  std::filesystem::create_directories(dir);
  // Binary mode keeps the carriage return of a test page as given. The temporary stream closes at
  // the end of this statement, so the file is complete before cmake reads it.
  std::ofstream(dir / "pages.txt", std::ios::binary) << content;
  const std::string assets = std::string(QUELM_SOURCE_DIR) + "/assets";
  // The -D definitions must come before -P for the script to see them. The single quotes let the
  // paths contain spaces, but not single quotes.
  const std::string command = "cmake -DPAGES='" + (dir / "pages.txt").string() + "' -DORDER='" + assets +
                              "/charorder.txt' -DOUT_H='" + (dir / "writer_text.h").string() + "' -DOUT_CPP='" +
                              (dir / "writer_text.cpp").string() + "' -P '" + assets + "/pages.cmake' > '" +
                              (dir / "log.txt").string() + "' 2>&1";
  // The value is not the plain exit code on every platform; callers compare it with zero only.
  const int status = std::system(command.c_str());
  std::ifstream log(dir / "log.txt");
  std::stringstream ss;
  ss << log.rdbuf();
  output = ss.str();
  return status;
}

TEST(WriterAssets, BuildRefusesPagesOutsideTheLimits) {
  if (std::system("cmake --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no cmake on the PATH";
  const std::string blank(80, ' ');
  auto page = [&](std::string line2) {
    std::string s;
    for (int n = 1; n <= 13; ++n) s += (n == 2 ? line2 : blank) + "\n";
    return s;
  };
  struct Case {
    const char* name;
    std::string content;
    const char* message;  // nullptr: accepted
  };
  // The tab and accent lines are exactly 80 bytes long, so only the byte itself can be refused: 3
  // letters + 2 bytes of UTF-8 + 75 blanks. The crlf line is 81 bytes long, yet must be reported
  // for its carriage return and not for its length.
  const Case cases[] = {
      {"good", page(blank), nullptr},
      {"long", page(blank + "x"), "pages.txt line 2: 81 characters"},
      {"short", page(blank.substr(1)), "pages.txt line 2: 79 characters"},
      {"blank", page(""), "pages.txt line 2: 0 characters"},
      {"tab", page("    \t" + blank.substr(5)), "pages.txt line 2, column 5: byte 0x09"},
      {"accent", page("caf\xc3\xa9" + blank.substr(5)), "pages.txt line 2, column 4: byte 0xc3"},
      {"crlf", page(blank + "\r"), "pages.txt line 2: ends in a carriage return"},
      {"extra", page(blank) + blank + "\n", "pages.txt: 14 lines"},
      {"empty", "", "pages.txt: 0 lines"},
  };
  for (const Case& c : cases) {
    std::string output;
    const int status = ConvertPages(c.name, c.content, output);
    // CMake wraps long messages; compare with the line breaks taken out.
    std::string flat;
    for (const char ch : output) {
      if (ch == '\n') continue;
      if (ch == ' ' && !flat.empty() && flat.back() == ' ') continue;
      flat += ch;
    }
    if (c.message == nullptr) {
      EXPECT_EQ(status, 0) << c.name << ": " << output;
    } else {
      EXPECT_NE(status, 0) << c.name;
      EXPECT_NE(flat.find(c.message), std::string::npos) << c.name << ": " << output;
    }
  }
  // The accepted page: 13 lines and byte 1 each, byte 2, byte 0.
  std::ifstream header(std::filesystem::path(QUELM_BINARY_DIR) / "writer-pages-check/good/writer_text.h");
  std::stringstream ss;
  ss << header.rdbuf();
  // 13 * 81 + 1 + 1 = 1,055. The header comes from the case named "good" above, so this check
  // depends on that name and on that case having run.
  EXPECT_NE(ss.str().find("writer_text_size = 1055;"), std::string::npos);
}

}  // namespace
}  // namespace quelm

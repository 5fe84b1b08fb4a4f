// make_font: draws the 12 x 20 grey-level font strip assets/font.raw from a
// TrueType monospaced face (we use DejaVu Sans Mono).
//
// The strip is 20 rows of 1152 bytes: 96 cells of 12 x 20, cell k at columns
// 12k..12k+11, glyphs in the order of assets/charorder.txt, cell 0 (space)
// blank, cell 95 all zero. Background is 5; ink uses only the levels
// 51, 67, 99, 151, 187, 219 and 255.
//
// The face's own proportions do not match the cell's metrics (capitals from
// row 3, digits from row 2, x-height letters from row 5, baseline row 15,
// descenders to row 19, brackets rows 1..18, underscore rows 16..17), so each
// outline is mapped vertically per glyph class with a piecewise-linear curve
// that pins those heights to pixel edges and squeezes round overshoots into a
// sliver, which keeps flat and round shapes on the same rows. Horizontally
// each glyph is nudged by a fraction of a pixel to the place where its stems
// come out crispest.
//
// Build and run by hand (see tools/README.md):
//   g++ -O2 -std=c++20 tools/make_font.cpp $(pkg-config --cflags --libs freetype2) -o /tmp/make_font
//   /tmp/make_font /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf assets/charorder.txt assets/font.raw
//   [preview.pgm]

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kCellW = 12;
constexpr int kCellH = 20;
constexpr int kCells = 96;
constexpr int kStripW = kCellW * kCells;
constexpr std::uint8_t kBackground = 5;
constexpr std::array<int, 7> kInk = {51, 67, 99, 151, 187, 219, 255};

// Pixel edges (rows counted downwards from the cell's top, as continuous
// coordinates: row r spans r..r+1).
constexpr double kBaseEdge = 16.0;     // bottom edge of baseline row 15
constexpr double kCapEdge = 3.0;       // capitals start on row 3
constexpr double kDigitEdge = 2.0;     // digits on row 2
constexpr double kXHeightEdge = 5.0;   // x-height letters on row 5
constexpr double kAscenderEdge = 2.0;  // b d f h k l and the dots of i j
constexpr double kDescEdge = 19.96;    // descenders reach into row 19
constexpr double kOvershoot = 0.04;    // what is left of a round overshoot, in pixels
constexpr FT_Pos kEmboldenX = 40;      // font units added to every stem's width

// A monotonic piecewise-linear map from font units (y up) to rows (down).
struct Curve {
  std::vector<std::pair<double, double>> knots;  // (font y, row), y ascending
  double Row(double y) const {
    if (y <= knots.front().first) return knots.front().second;
    for (std::size_t i = 1; i < knots.size(); ++i) {
      if (y <= knots[i].first) {
        const auto [y0, r0] = knots[i - 1];
        const auto [y1, r1] = knots[i];
        return r0 + (r1 - r0) * (y - y0) / (y1 - y0);
      }
    }
    return knots.back().second;
  }
};

// Extends a curve linearly with the given slope (rows per unit) beyond its ends.
Curve WithTails(Curve c, double slope_low, double slope_high) {
  const double far = 4000.0;
  const auto lo = c.knots.front();
  const auto hi = c.knots.back();
  c.knots.insert(c.knots.begin(), {lo.first - far, lo.second + far * slope_low});
  c.knots.push_back({hi.first + far, hi.second - far * slope_high});
  return c;
}

struct Box {
  double x0, x1, y0, y1;
};

struct Metrics {
  double cap, cap_over, xh, xh_over, base_over, digit, asc, asc_over, desc_low;
};

class Face {
 public:
  explicit Face(const char* path) { ok_ = FT_Init_FreeType(&lib_) == 0 && FT_New_Face(lib_, path, 0, &face_) == 0; }
  ~Face() {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (lib_ != nullptr) FT_Done_FreeType(lib_);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  bool ok() const { return ok_; }
  FT_Library lib() const { return lib_; }

  // Loads the unscaled, unhinted outline of a character into the glyph slot.
  FT_Outline* Load(char ch) {
    const FT_UInt index = FT_Get_Char_Index(face_, static_cast<unsigned char>(ch));
    if (index == 0) return nullptr;
    if (FT_Load_Glyph(face_, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return nullptr;
    if (face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
    // A touch heavier horizontally: one-and-a-half pixel stems hold up better
    // while the text is faded down.
    FT_Outline_EmboldenXY(&face_->glyph->outline, kEmboldenX, 0);
    return &face_->glyph->outline;
  }
  double Advance() const { return static_cast<double>(face_->glyph->advance.x); }

  Box Bounds(char ch) {
    FT_Outline* o = Load(ch);
    FT_BBox b{};
    if (o != nullptr) FT_Outline_Get_CBox(o, &b);
    return {double(b.xMin), double(b.xMax), double(b.yMin), double(b.yMax)};
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
  bool ok_ = false;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsBracket(char c) { return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' || c == '|'; }

// The vertical map for one character.
Curve CurveFor(char ch, const Metrics& m, const Box& own) {
  if (IsBracket(ch)) {  // rows 1..18, whatever the face's own extent
    const double s = 18.0 / (own.y1 - own.y0);
    return WithTails(Curve{{{own.y0, 19.0}, {own.y1, 1.0}}}, s, s);
  }
  if (ch == '_') {  // rows 16 and 17
    const double s = 2.0 / (own.y1 - own.y0);
    return WithTails(Curve{{{own.y0, 18.0}, {own.y1, 16.0}}}, s, s);
  }
  if (IsLower(ch)) {
    const double s = (kBaseEdge - kXHeightEdge) / m.xh;
    return Curve{{{m.desc_low, kDescEdge},
                  {-m.base_over, kBaseEdge + kOvershoot},
                  {0.0, kBaseEdge},
                  {m.xh, kXHeightEdge},
                  {m.xh_over, kXHeightEdge - kOvershoot},
                  {m.asc, kAscenderEdge},
                  {m.asc_over, kAscenderEdge - kOvershoot},
                  {m.asc_over + 4000.0, kAscenderEdge - kOvershoot - 4000.0 * s}}};
  }
  const double top = IsDigit(ch) ? m.digit : m.cap;
  const double top_edge = IsDigit(ch) ? kDigitEdge : kCapEdge;
  const double s = (kBaseEdge - top_edge) / top;
  const Curve c{{{-m.base_over, kBaseEdge + kOvershoot},
                 {0.0, kBaseEdge},
                 {top, top_edge},
                 {top + (m.cap_over - m.cap), top_edge - kOvershoot}}};
  return WithTails(c, s, s);
}

using Cell = std::array<double, kCellW * kCellH>;  // coverage 0..1

// Renders one outline (already in font units in the glyph slot) into a cell.
Cell Render(FT_Library lib, const FT_Outline& src, const Curve& curve, double scale_x, double centre_x, double shift) {
  std::vector<FT_Vector> points(src.points, src.points + src.n_points);
  FT_Outline o = src;
  o.points = points.data();
  for (FT_Vector& p : points) {
    const double x = (double(p.x) - centre_x) * scale_x + kCellW / 2.0 + shift;
    const double y = kCellH - curve.Row(double(p.y));  // FreeType's bitmap space is y-up
    p.x = std::lround(x * 64.0);
    p.y = std::lround(y * 64.0);
  }
  std::array<unsigned char, kCellW * kCellH> grey{};
  FT_Bitmap bm{};
  bm.rows = kCellH;
  bm.width = kCellW;
  bm.pitch = kCellW;
  bm.buffer = grey.data();
  bm.num_grays = 256;
  bm.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Outline_Get_Bitmap(lib, &o, &bm);
  Cell cell{};
  for (int i = 0; i < kCellW * kCellH; ++i) cell[i] = grey[i] / 255.0;
  return cell;
}

// Crisp cells have coverage near 0 or 1; a stem split across two pixel
// columns scores low.
double Crispness(const Cell& c) {
  double ink = 0, sq = 0;
  for (double v : c) ink += v, sq += v * v;
  return ink > 0 ? sq / ink : 0;
}

std::uint8_t Quantise(double coverage, double gamma) {
  const double v = 255.0 * std::pow(std::clamp(coverage, 0.0, 1.0), 1.0 / gamma);
  int best = kBackground;
  double best_d = std::abs(v - kBackground);
  for (int level : kInk) {
    if (std::abs(v - level) < best_d) best = level, best_d = std::abs(v - level);
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: make_font FACE.ttf charorder.txt font.raw [preview.pgm]\n");
    return 2;
  }
  std::ifstream order_file(argv[2], std::ios::binary);
  std::string order((std::istreambuf_iterator<char>(order_file)), std::istreambuf_iterator<char>());
  while (!order.empty() && (order.back() == '\n' || order.back() == '\r')) order.pop_back();
  if (order.size() != 95 || order[0] != ' ') {
    std::fprintf(stderr, "make_font: %s must hold 95 characters starting with a space\n", argv[2]);
    return 2;
  }
  Face face(argv[1]);
  if (!face.ok()) {
    std::fprintf(stderr, "make_font: cannot open %s\n", argv[1]);
    return 2;
  }

  Metrics m{};
  m.cap = face.Bounds('H').y1;
  m.cap_over = face.Bounds('O').y1;
  m.xh = face.Bounds('x').y1;
  m.xh_over = face.Bounds('o').y1;
  m.base_over = -face.Bounds('o').y0;
  m.digit = face.Bounds('1').y1;
  m.asc = face.Bounds('d').y1;
  m.asc_over = std::max(m.asc + 1.0, face.Bounds('l').y1);
  m.desc_low = 0;
  for (char c : std::string("gjpqy")) m.desc_low = std::min(m.desc_low, face.Bounds(c).y0);
  face.Load('M');
  const double advance = face.Advance();
  // Eleven pixels per advance: the extra pixel of the cell keeps neighbours apart.
  const double base_scale_x = 11.0 / advance;
  const double gamma = 1.25;  // light ink on a dark ground reads thin without it

  std::vector<std::uint8_t> strip(static_cast<std::size_t>(kStripW) * kCellH, kBackground);
  for (int y = 0; y < kCellH; ++y)
    for (int x = 0; x < kCellW; ++x) strip[y * kStripW + 95 * kCellW + x] = 0;  // cell 95: never used

  int failures = 0;
  for (int k = 1; k < 95; ++k) {
    const char ch = order[k];
    const Box own = face.Bounds(ch);
    FT_Outline* outline = face.Load(ch);
    if (outline == nullptr) {
      std::fprintf(stderr, "make_font: the face has no outline for '%c'\n", ch);
      ++failures;
      continue;
    }
    const Curve curve = CurveFor(ch, m, own);
    // Centre the ink box; narrow it only if it would not fit between 0.4 and 11.6.
    const double centre = (own.x0 + own.x1) / 2.0;
    const double scale_x = std::min(base_scale_x, (kCellW - 0.8) / (own.x1 - own.x0));
    Cell best{};
    double best_score = -1;
    for (int step = -4; step <= 4; ++step) {
      const double shift = step / 8.0;
      const double left = (own.x0 - centre) * scale_x + kCellW / 2.0 + shift;
      const double right = (own.x1 - centre) * scale_x + kCellW / 2.0 + shift;
      if (left < 0.0 || right > kCellW) continue;
      const Cell c = Render(face.lib(), *outline, curve, scale_x, centre, shift);
      // Prefer the centred position when crispness ties.
      const double score = Crispness(c) - std::abs(shift) * 0.01;
      if (score > best_score) best_score = score, best = c;
    }
    for (int y = 0; y < kCellH; ++y)
      for (int x = 0; x < kCellW; ++x) strip[y * kStripW + k * kCellW + x] = Quantise(best[y * kCellW + x], gamma);
  }

  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char*>(strip.data()), static_cast<std::streamsize>(strip.size()));
  if (!out) {
    std::fprintf(stderr, "make_font: cannot write %s\n", argv[3]);
    return 1;
  }
  if (argc == 5) {
    std::ofstream pgm(argv[4], std::ios::binary);
    pgm << "P5\n" << kStripW << " " << kCellH << "\n255\n";
    pgm.write(reinterpret_cast<const char*>(strip.data()), static_cast<std::streamsize>(strip.size()));
  }
  return failures == 0 ? 0 : 1;
}

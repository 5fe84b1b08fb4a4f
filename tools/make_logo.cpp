// Draws the seven logo glyphs (Q U E L M 2 K, the screen reads "QUELM 2K22") from
// vector outlines and writes assets/logo.tga: an uncompressed colour-mapped TGA,
// 625 x 165, top row first. Standard library only; the build never runs it.
//
//   g++ -O2 -std=c++20 tools/make_logo.cpp -o /tmp/make_logo && /tmp/make_logo assets/logo.tga
//
// Each glyph is a signed distance field built from polygons (boxes, flattened
// curves, variable-width strokes) joined by smooth unions, which gives the serifs
// their brackets. The field is sheared for the slant, sampled 8 x 8 per pixel
// along the edges for coverage, and shaded: a thin light rim, lit from the top
// left, that falls off into the flat fill and, at the outer edge, into dark blue.
//
// Colour map: 255 black (background), 253 the flat fill, 1..251 a ramp from the
// lightest rim shade down to very dark blue, 252 a transparent dark blue (green 0),
// 0 and 254 white and unused. Only 252 and 255 have green 0.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <vector>

namespace {

constexpr int kWidth = 625;
constexpr int kHeight = 165;
constexpr int kBackground = 255;
constexpr int kFill = 253;

struct Vec {
  double x, y;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Length(Vec a) { return std::sqrt(Dot(a, a)); }

using Polygon = std::vector<Vec>;
using Field = std::function<double(Vec)>;  // signed distance, negative inside

// Exact signed distance to a closed polygon (even-odd inside test).
double PolygonDistance(const Polygon& v, Vec p) {
  double d = Dot(p - v[0], p - v[0]);
  double sign = 1.0;
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    const Vec e = v[j] - v[i];
    const Vec w = p - v[i];
    const Vec b = w - e * std::clamp(Dot(w, e) / Dot(e, e), 0.0, 1.0);
    d = std::min(d, Dot(b, b));
    const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) sign = -sign;
  }
  return sign * std::sqrt(d);
}

Field Fill(Polygon poly) {
  return [poly = std::move(poly)](Vec p) { return PolygonDistance(poly, p); };
}

// Polynomial smooth minimum: a union whose concave corners get a fillet of about k.
Field Join(Field a, Field b, double k = 5.0) {
  return [a = std::move(a), b = std::move(b), k](Vec p) {
    const double da = a(p), db = b(p);
    const double h = std::clamp(0.5 + 0.5 * (db - da) / k, 0.0, 1.0);
    return db + (da - db) * h - k * h * (1.0 - h);
  };
}
Field Cut(Field a, Field b) {
  return [a = std::move(a), b = std::move(b)](Vec p) { return std::max(a(p), -b(p)); };
}
Field JoinAll(std::vector<Field> parts, double k = 5.0) {
  Field f = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) f = Join(f, parts[i], k);
  return f;
}

Polygon Box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

Polygon Ellipse(double cx, double cy, double rx, double ry, int n = 160) {
  Polygon p;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * std::numbers::pi * i / n;
    p.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return p;
}

// A box whose two bottom corners are quarter ellipses of radii (rx, ry).
Polygon CupBox(double x0, double y0, double x1, double y1, double rx, double ry, int n = 40) {
  Polygon p{{x0, y0}, {x1, y0}};
  for (int i = 0; i <= n; ++i) {  // bottom right, from the side to the bottom
    const double a = 0.5 * std::numbers::pi * i / n;
    p.push_back({x1 - rx + rx * std::cos(a), y1 - ry + ry * std::sin(a)});
  }
  for (int i = 0; i <= n; ++i) {  // bottom left, from the bottom to the side
    const double a = 0.5 * std::numbers::pi * (1.0 + static_cast<double>(i) / n);
    p.push_back({x0 + rx + rx * std::cos(a), y1 - ry + ry * std::sin(a)});
  }
  return p;
}

Vec Bezier(const std::array<Vec, 4>& c, double t) {
  const double u = 1.0 - t;
  return c[0] * (u * u * u) + c[1] * (3 * u * u * t) + c[2] * (3 * u * t * t) + c[3] * (t * t * t);
}

// A pen stroke along a chain of cubic curves (each starting where the previous
// one ended); the width runs through widths[i] at the start of curve i and the
// last entry at the end, cosine eased in between.
Polygon Stroke(const std::vector<std::array<Vec, 4>>& curves, const std::vector<double>& widths, int n = 64) {
  Polygon left, right;
  for (std::size_t k = 0; k < curves.size(); ++k) {
    const auto& c = curves[k];
    for (int i = k == 0 ? 0 : 1; i <= n; ++i) {
      const double t = static_cast<double>(i) / n;
      const double dt = 1e-4;
      const Vec d = Bezier(c, std::min(1.0, t + dt)) - Bezier(c, std::max(0.0, t - dt));
      const double len = Length(d);
      const Vec normal{-d.y / len, d.x / len};
      const double ease = 0.5 - 0.5 * std::cos(std::numbers::pi * t);
      const double w = 0.5 * (widths[k] + (widths[k + 1] - widths[k]) * ease);
      const Vec m = Bezier(c, t);
      left.push_back(m + normal * w);
      right.push_back(m - normal * w);
    }
  }
  left.insert(left.end(), right.rbegin(), right.rend());
  return left;
}
Polygon Stroke(std::array<Vec, 4> c, double w0, double w1, int n = 64) { return Stroke({c}, {w0, w1}, n); }
Polygon Line(Vec a, Vec b, double w0, double w1) {
  return Stroke({a, a + (b - a) * (1.0 / 3), a + (b - a) * (2.0 / 3), b}, w0, w1, 8);
}

// Letter metrics (upright, y down): cap top, baseline, stems, serifs.
constexpr double kTop = 12.0;
constexpr double kBase = 152.0;
constexpr double kThick = 15.0;
constexpr double kThin = 6.0;
constexpr double kSerif = 6.0;
constexpr double kShear = 0.11;  // columns to the right per row upwards

Field GlyphQ() {
  const double cx = 36, cy = 0.5 * (kTop + kBase), rx = 33, ry = 0.5 * (kBase - kTop) + 2;
  Field ring = Cut(Fill(Ellipse(cx, cy, rx, ry)), Fill(Ellipse(cx + 0.5, cy, rx - kThick, ry - 7)));
  Field tail = Fill(Stroke({Vec{20, 142}, Vec{44, 170}, Vec{70, 158}, Vec{101, 150}}, 15, 2.5));
  return Join(ring, tail, 6);
}

Field GlyphU() {
  const double l = 6, r = 54;
  Field bowl = Cut(Fill(CupBox(l, kTop, r, kBase + 2, 24, 42)),
                   Fill(CupBox(l + kThick, kTop - 30, r - kThin, kBase - 5, 0.5 * (r - kThin - l - kThick), 32)));
  return JoinAll(
      {bowl, Fill(Box(0, kTop, l + kThick + 8, kTop + kSerif)), Fill(Box(r - kThin - 7, kTop, r + 6, kTop + kSerif))});
}

Field GlyphE() {
  const double l = 8, w = 56;
  return JoinAll({
      Fill(Box(l, kTop, l + kThick, kBase)), Fill(Box(0, kTop, w - 2, kTop + kSerif + 1)),  // top arm
      Fill(Line({w - 5, kTop}, {w - 3, kTop + 30}, 7, 3)),                                  // its beak
      Fill(Box(l + kThick - 2, 78, w - 14, 84.5)),                                          // middle arm
      Fill(Box(w - 19, 70, w - 14, 93)),                                                    // its serif
      Fill(Box(0, kBase - kSerif - 1, w, kBase)),                                           // bottom arm
      Fill(Line({w - 3, kBase}, {w - 1, kBase - 34}, 7, 3)),                                // its beak
  });
}

Field GlyphL() {
  const double l = 8, w = 53;
  return JoinAll({
      Fill(Box(l, kTop, l + kThick, kBase)),
      Fill(Box(0, kTop, l + kThick + 8, kTop + kSerif)),
      Fill(Box(0, kBase - kSerif - 1, w - 2, kBase)),
      Fill(Line({w - 3, kBase}, {w - 1, kBase - 38}, 7, 3)),
  });
}

Field GlyphM() {
  // Condensed: light stems and diagonals so that the three counters stay open.
  const double ll = 3, rl = 31, rr = 42, thick = 11, thin = 5;
  const double vx = 21, vy = 104;  // vertex, well above the baseline
  return JoinAll(
      {
          Fill(Box(ll, kTop, ll + thin, kBase)),                                            // thin left stem
          Fill({{ll, kTop}, {ll + thick, kTop}, {vx + 2.5, vy}, {vx - 6.5, vy}}),           // thick diagonal
          Fill({{rl - 0.5, kTop}, {rl + thin - 0.5, kTop}, {vx + 2.5, vy}, {vx - 1, vy}}),  // thin diagonal
          Fill(Box(rl, kTop, rr, kBase)),                                                   // thick right stem
          Fill(Box(0, kBase - kSerif, ll + thin + 5, kBase)),
          Fill(Box(rl - 5, kBase - kSerif, rr + 3, kBase)),
          Fill(Box(0, kTop, ll + 2, kTop + kSerif)),
          Fill(Box(rr - 2, kTop, rr + 3, kTop + kSerif)),
      },
      3);
}

Field Glyph2() {
  const double w = 35;
  Field stroke = Fill(Stroke({{Vec{8, 40}, Vec{6, 20}, Vec{12, 13}, Vec{20, 13}},
                              {Vec{20, 13}, Vec{29, 13}, Vec{w - 1, 24}, Vec{w - 1, 46}},
                              {Vec{w - 1, 46}, Vec{w - 1, 82}, Vec{8, 104}, Vec{4, kBase - 4}}},
                             {5, 6, 14, 10}));
  return JoinAll({
      stroke,
      Fill(Ellipse(10, 39.5, 8.5, 9, 48)),
      Fill(Box(1.5, kBase - 8, w, kBase)),
      Fill(Line({w - 2, kBase}, {w, kBase - 26}, 7, 3)),
  });
}

Field GlyphK() {
  const double l = 7;
  return JoinAll({
      Fill(Box(l, kTop, l + kThick, kBase)),
      Fill(Box(0, kTop, l + kThick + 8, kTop + kSerif)),
      Fill(Box(0, kBase - kSerif, l + kThick + 8, kBase)),
      Fill(Line({l + kThick - 2, 100}, {52, kTop + 2}, kThin, kThin)),  // arm
      Fill(Box(40, kTop, 58, kTop + kSerif)),
      Fill(Line({30, 70}, {51, kBase - 2}, kThick, kThick)),  // leg
      Fill(Box(38, kBase - kSerif, 58, kBase)),
  });
}

struct Slot {
  int first_ink, last_ink;
  std::function<Field()> make;
};

// Colour map entry (blue, green, red).
using Bgr = std::array<int, 3>;
constexpr Bgr kLight{224, 194, 160};
constexpr Bgr kFlat{68, 34, 0};
constexpr Bgr kDark{36, 2, 0};

std::array<Bgr, 256> MakeColourMap() {
  std::array<Bgr, 256> map{};
  map[0] = map[254] = {255, 255, 255};
  map[252] = {34, 0, 0};
  map[253] = kFlat;
  map[255] = {0, 0, 0};
  // 1..251: light to dark along light -> flat -> dark, evenly by colour distance.
  auto dist = [](Bgr a, Bgr b) {
    double s = 0;
    for (int c = 0; c < 3; ++c) s += double(a[c] - b[c]) * (a[c] - b[c]);
    return std::sqrt(s);
  };
  const double first = dist(kLight, kFlat), total = first + dist(kFlat, kDark);
  for (int i = 1; i <= 251; ++i) {
    const double along = total * (i - 1) / 250.0;
    const Bgr& a = along <= first ? kLight : kFlat;
    const Bgr& b = along <= first ? kFlat : kDark;
    const double t = along <= first ? along / first : (along - first) / (total - first);
    for (int c = 0; c < 3; ++c) map[i][c] = static_cast<int>(std::lround(a[c] + (b[c] - a[c]) * t));
  }
  return map;
}

int Nearest(const std::array<Bgr, 256>& map, const std::array<double, 3>& bgr) {
  int best = kFill;
  double best_d = 1e30;
  for (int i = 1; i <= 253; ++i) {
    if (i == 252) continue;
    double d = 0;
    for (int c = 0; c < 3; ++c) d += (map[i][c] - bgr[c]) * (map[i][c] - bgr[c]);
    if (d < best_d) best_d = d, best = i;
  }
  return best;
}

// Renders one glyph into a canvas of kHeight rows; returns palette indices.
std::vector<std::uint8_t> RenderGlyph(const Field& f, int canvas_w, double origin, const std::array<Bgr, 256>& map) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(canvas_w) * kHeight, kBackground);
  auto upright = [&](double x, double y) { return Vec{x - origin - kShear * (kBase - y), y}; };
  auto field = [&](double x, double y) { return f(upright(x, y)); };
  const Vec light = Vec{-0.55, -0.85} * (1.0 / Length(Vec{-0.55, -0.85}));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < canvas_w; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double sd = field(px, py);
      double coverage;
      if (sd > 1.5) {
        continue;
      } else if (sd < -1.5) {
        coverage = 1.0;
      } else {
        int inside = 0;
        for (int sy = 0; sy < 8; ++sy)
          for (int sx = 0; sx < 8; ++sx) inside += field(x + (sx + 0.5) / 8, y + (sy + 0.5) / 8) < 0.0;
        coverage = inside / 64.0;
      }
      if (coverage < 0.3) continue;
      const double depth = std::max(0.0, -sd);
      int index = kFill;
      if (depth < 4.0) {
        const double h = 0.35;
        Vec n{field(px + h, py) - field(px - h, py), field(px, py + h) - field(px, py - h)};
        const double len = Length(n);
        n = len > 1e-9 ? n * (1.0 / len) : Vec{0, -1};
        const double facing = Dot(n, light);  // 1: faces the light
        const double lit = 0.55 + 0.45 * std::pow(0.5 + 0.5 * facing, 1.3);
        const double rim = depth <= 1.4 ? 1.0 : std::max(0.0, 1.0 - (depth - 1.4) / 2.4);
        const double tone = lit * rim;
        std::array<double, 3> c{};
        for (int ch = 0; ch < 3; ++ch) {
          const double shaded = kFlat[ch] + (kLight[ch] - kFlat[ch]) * tone;
          c[ch] = kDark[ch] + (shaded - kDark[ch]) * coverage;
        }
        index = Nearest(map, c);
      }
      out[static_cast<std::size_t>(y) * canvas_w + x] = static_cast<std::uint8_t>(index);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_logo OUTPUT.tga\n");
    return 2;
  }
  const std::array<Bgr, 256> map = MakeColourMap();
  const std::array<Slot, 7> slots{{
      {0, 97, GlyphQ},
      {112, 187, GlyphU},
      {198, 270, GlyphE},
      {280, 348, GlyphL},
      {366, 426, GlyphM},
      {475, 528, Glyph2},
      {550, 623, GlyphK},
  }};
  std::vector<std::uint8_t> image(static_cast<std::size_t>(kWidth) * kHeight, kBackground);
  bool ok = true;
  for (std::size_t s = 0; s < slots.size(); ++s) {
    const Field f = slots[s].make();
    constexpr int kCanvas = 160, kOrigin = 20;
    const auto canvas = RenderGlyph(f, kCanvas, kOrigin, map);
    int lo = kCanvas, hi = -1, top = kHeight, bottom = -1;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kCanvas; ++x)
        if (canvas[static_cast<std::size_t>(y) * kCanvas + x] != kBackground) {
          lo = std::min(lo, x), hi = std::max(hi, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    const int room = (slots[s].last_ink - slots[s].first_ink) - (hi - lo);
    std::fprintf(stderr, "glyph %zu: ink %d wide (slot allows %d), rows %d..%d\n", s, hi - lo + 1,
                 slots[s].last_ink - slots[s].first_ink + 1, top, bottom);
    if (room < 0 || top < 1 || bottom > kHeight - 1 || lo == 0 || hi == kCanvas - 1) {
      std::fprintf(stderr, "glyph %zu does not fit its slot\n", s);
      ok = false;
      continue;
    }
    const int shift = slots[s].first_ink + room / 2 - lo;  // centred within the slot's ink columns
    for (int y = 0; y < kHeight; ++y)
      for (int x = lo; x <= hi; ++x) {
        const std::uint8_t v = canvas[static_cast<std::size_t>(y) * kCanvas + x];
        if (v != kBackground) image[static_cast<std::size_t>(y) * kWidth + x + shift] = v;
      }
  }
  if (!ok) return 1;

  std::vector<std::uint8_t> tga{0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0};
  auto put16 = [&](int v) {
    tga.push_back(static_cast<std::uint8_t>(v & 0xFF));
    tga.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  put16(kWidth);
  put16(kHeight);
  tga.push_back(8);
  tga.push_back(0x20);  // top row first
  for (const Bgr& e : map)
    for (int c = 0; c < 3; ++c) tga.push_back(static_cast<std::uint8_t>(e[c]));
  tga.insert(tga.end(), image.begin(), image.end());
  if (tga.size() != 103911) {
    std::fprintf(stderr, "wrong size %zu\n", tga.size());
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(tga.data(), 1, tga.size(), out) != tga.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

// The Amiga model: Paula's output as it sounds. Each voice holds its value
// until the next sample (a step); the plain mix samples those steps at the
// output rate, which folds their overtones back into the audible band. Each
// step is therefore also noted with its exact time, and a band-limited
// step's correction (the difference between a step limited to the output's
// band and the bare step, a table worked out once) is added around it; the
// plain mix is heard kPaulaStepHalfWidth frames late so that the correction
// can begin before the step. Then the machine's filters: the fixed RC
// low-pass (A500 4.4 kHz, A1200 34.4 kHz), the "LED" filter that E0x
// switches (2-pole, 3.09 kHz, Q 0.66) and the 5 Hz high-pass of the output
// (component values from the machines' schematics as pt2-clone lists them).
//
// Floating point in IEEE double and float, compiled without contraction (see
// CMakeLists.txt) and with sines of our own, so that native builds,
// WebAssembly and a library give the same bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif
// The AVX2 route is GCC's: it passes 256-bit vectors through helpers that
// only become AVX2 code once inlined, which clang refuses as an ABI change
// (clang's x86 builds, the fuzzers, take the portable route: the same bytes).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUELM_PAULA_AVX2 1
#include <immintrin.h>
#endif

#include "base/cpu_features.h"
#include "engine/minimod.h"

namespace quelm {
namespace {

constexpr int kW = kPaulaStepHalfWidth;
constexpr int kTaps = 2 * kW;
constexpr std::uint32_t kPhases = 256;  // step times resolved to 1/256 frame
constexpr std::uint32_t kRing = 8;      // frames per vector where a run's steps are gathered (GatherRows)
constexpr double kPi = 3.14159265358979323846;

// sin(x) from +, -, x and / alone: the C library's sine may differ between
// platforms in the last bit.
double Sine(double x) {
  const double turns = std::floor(x / (2 * kPi) + 0.5);
  x -= turns * 2 * kPi;  // -pi..pi
  const double x2 = x * x;
  double term = x, sum = x;
  for (int n = 1; n <= 13; ++n) {
    term = -term * x2 / ((2.0 * n) * (2.0 * n + 1));
    sum += term;
  }
  return sum;
}
double Cosine(double x) { return Sine(x + kPi / 2); }

// Correction of a unit step at time -phase/kPhases relative to frame kW:
// Row(phase)[k] is added at the k-th frame from the step's frame on.
// The band limit is 0.45 of the output rate (0.9 of Nyquist), the kernel a
// Blackman-windowed sinc 2 x kW frames long. Each row has kRing zeros on
// either side, so that any eight frames' window of it is one load.
struct StepTable {
  static constexpr std::size_t kRowFloats = kTaps + 2 * kRing;
  alignas(64) std::array<float, kRowFloats * kPhases> Entries{};  // row after row
  const float* Row(std::uint32_t phase) const { return Entries.data() + phase * kRowFloats + kRing; }
  StepTable() {
    constexpr int kFine = kTaps * static_cast<int>(kPhases);
    constexpr double kCutoff = 0.45;
    std::array<double, kFine + 1> integral{};
    double sum = 0;
    for (int j = 0; j < kFine; ++j) {
      const double x = -kW + (j + 0.5) / kPhases;
      const double arg = 2 * kPi * kCutoff * x;
      const double sinc = 2 * kCutoff * Sine(arg) / arg;
      const double window = 0.42 + 0.5 * Cosine(kPi * x / kW) + 0.08 * Cosine(2 * kPi * x / kW);
      sum += sinc * window;
      integral[static_cast<std::size_t>(j + 1)] = sum;
    }
    for (std::uint32_t p = 0; p < kPhases; ++p)
      for (int k = 0; k < kTaps; ++k) {
        // x = k - kW + p / kPhases: the point of the fine grid k * kPhases + p.
        const double band = integral[static_cast<std::size_t>(k) * kPhases + p] / sum;
        Entries[p * kRowFloats + kRing + static_cast<std::size_t>(k)] =
            static_cast<float>(band - (k >= kW ? 1.0 : 0.0));
      }
  }
};

const StepTable& Steps() {
  static const StepTable table;
  return table;
}

// Bilinear transforms, pre-warped so that the -3 dB point falls at `cutoff`.
TModPaulaFilter OnePole(double cutoff, double rate, bool highPass) {
  const double w = kPi * cutoff / rate;
  const double k = Sine(w) / Cosine(w);
  TModPaulaFilter f;
  f.Back1 = (k - 1) / (k + 1);
  f.Feed0 = highPass ? 1 / (1 + k) : k / (1 + k);
  f.Feed1 = highPass ? -f.Feed0 : f.Feed0;
  f.Used = true;
  return f;
}

TModPaulaFilter TwoPoleLowPass(double cutoff, double q, double rate) {
  const double w = 2 * kPi * cutoff / rate;
  const double c = Cosine(w);
  const double alpha = Sine(w) / (2 * q);
  const double a0 = 1 + alpha;
  TModPaulaFilter f;
  f.Feed0 = (1 - c) / 2 / a0;
  f.Feed1 = (1 - c) / a0;
  f.Feed2 = f.Feed0;
  f.Back1 = -2 * c / a0;
  f.Back2 = (1 - alpha) / a0;
  f.Used = true;
  return f;
}

}  // namespace

void TMiniMOD::PreparePaula() {
  const double rate = SampleRate;
  const bool a500 = SoundOptions.Amiga == TModAmiga::kA500;
  // A500: 360 ohm, 0.1 uF. A1200: 680 ohm, 6,800 pF, beyond the band of the
  // usual rates (a filter above Nyquist is left out, as on the clones).
  const double lowPass = a500 ? 1 / (2 * kPi * 360 * 1e-7) : 1 / (2 * kPi * 680 * 6.8e-9);
  Paula.LowPass = lowPass < rate / 2 ? OnePole(lowPass, rate, false) : TModPaulaFilter{};
  // LED: two 10 kohm resistors, 6,800 pF and 3,900 pF (Sallen-Key).
  constexpr double kR = 10'000, kC1 = 6.8e-9, kC2 = 3.9e-9;
  const double ledRoot = std::sqrt(kR * kR * kC1 * kC2);
  const double led = 1 / (2 * kPi * ledRoot);
  Paula.Led = led < rate / 2 ? TwoPoleLowPass(led, ledRoot / (kC2 * 2 * kR), rate) : TModPaulaFilter{};
  // High-pass: 1,390 ohm against 22.33 uF (A500) or 22 uF (A1200).
  Paula.HighPass = OnePole(1 / (2 * kPi * 1390 * (a500 ? 2.233e-5 : 2.2e-5)), rate, true);
}

namespace {

constexpr std::size_t kLane = TModPaulaSide::kLaneFrames;
using Four = float __attribute__((vector_size(16)));

// `amount` times a table row added to the lane at `out`. Four values at a
// time, written out so that the loop stays a vector one after inlining (each
// lane is a multiply, then an add: the same bytes).
[[gnu::always_inline]] inline void AddTaps(float* out, const float* row, float amount) {
  const Four a = {amount, amount, amount, amount};
  for (int k = 0; k < kTaps; k += 4) {
    Four o, r;
    std::memcpy(&o, out + k, sizeof o);
    std::memcpy(&r, row + k, sizeof r);
    o += a * r;
    std::memcpy(out + k, &o, sizeof o);
  }
}

// A step's correction into one side's lane; inlined into the channels' loops.
[[gnu::always_inline]] inline void AddRow(float* lanes, const StepTable& table, std::uint32_t frame,
                                          std::uint32_t phase, float amount) {
  AddTaps(lanes + frame, table.Row(phase), amount);
}

// A step into each side that changes: most voices sound on one side (the
// songs pan hard; the stereo width is applied to the finished sides), so a
// side without a change is passed over.
[[gnu::always_inline]] inline void AddStep(const TModLanes& lanes, const StepTable& table, std::uint32_t frame,
                                           std::uint32_t phase, std::int64_t left, std::int64_t right) {
  if (left != 0) AddRow(lanes[0], table, frame, phase, static_cast<float>(left));
  if (right != 0) AddRow(lanes[1], table, frame, phase, static_cast<float>(right));
}

// A voice falls silent: a step back to zero on each side that sounded.
[[gnu::always_inline]] inline void FallSilent(TModPaula& paula, const TModLanes& lanes, std::size_t channel,
                                              std::uint32_t frame) {
  std::int64_t& l = paula.LastLeft[channel];
  std::int64_t& r = paula.LastRight[channel];
  if (l == 0 && r == 0) return;
  AddStep(lanes, Steps(), frame, 0, -l, -r);
  l = r = 0;
}

// The block's end (FinishPaulaBlock): the step corrections summed and
// cleared, the delayed plain mix, the stereo width, the filters and the cut,
// a chunk of frames at a time. Both sides travel together, interleaved (left,
// right, left, right: two frames to a vector of four), so that one vector
// operation serves both sides and the output is the file's order already.
struct TBlockEnd {
  std::array<std::int32_t*, 2> Mix;  // each side's plain mix, in (and out unless Words)
  std::uint8_t* Words;               // the 16-bit stereo output (host order), or null
  TModPaula* Paula;
  std::array<float*, 2> Lanes;  // each side's step corrections
  bool LowPass, Led, Narrow;
  bool ZeroTail;  // the corrections past the block's end went on already: cleared, not moved
  double Own, Other, Gain, Top;
};

// Vectors of two doubles' width pass only between inlined functions of this
// file, so the calling convention without AVX does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"
using Two = double __attribute__((vector_size(16)));
using Pair = double __attribute__((vector_size(32)));  // two frames, both sides
using Ints = std::int32_t __attribute__((vector_size(16)));
using Shorts = std::int16_t __attribute__((vector_size(8)));

constexpr std::size_t kChunk = 256;
static_assert(kModBufferFrames % kChunk == 0 && kChunk % 4 == 0 && kChunk >= kW && kW % 4 == 0);

[[gnu::always_inline]] inline Pair Splat(double v) { return Pair{v, v, v, v}; }
[[gnu::always_inline]] inline Pair Of(double a, double b, double c, double d) {
  const std::array<double, 4> v{a, b, c, d};
  Pair p;
  std::memcpy(&p, v.data(), sizeof p);
  return p;
}

template <typename V>
[[gnu::always_inline]] inline V Load(const void* from) {
  V v;
  std::memcpy(&v, from, sizeof v);
  return v;
}
template <typename V>
[[gnu::always_inline]] inline void Store(void* to, V v) {
  std::memcpy(to, &v, sizeof v);
}

// The same bits as another type (std::bit_cast, which not every C library
// of ours has yet).
template <typename To, typename From>
[[gnu::always_inline]] inline To As(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  return __builtin_bit_cast(To, from);
}

// Conversions between the vectors. WebAssembly's compiler takes them one
// value at a time unless asked for its own instructions by name.
#ifdef __wasm_simd128__
[[gnu::always_inline]] inline Pair Join(v128_t lo, v128_t hi) {
  return __builtin_shufflevector(As<Two>(lo), As<Two>(hi), 0, 1, 2, 3);
}
[[gnu::always_inline]] inline Pair ToDoubles(Ints v) {
  const auto x = As<v128_t>(v);
  return Join(wasm_f64x2_convert_low_i32x4(x), wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(x, x, 2, 3, 2, 3)));
}
[[gnu::always_inline]] inline Pair ToDoubles(Four v) {
  const auto x = As<v128_t>(v);
  return Join(wasm_f64x2_promote_low_f32x4(x), wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(x, x, 2, 3, 2, 3)));
}
// Toward zero, as a cast, for values inside the 32-bit range (all of ours:
// the cut's levels and the table's rows). The whole number plus 1.5 x 2^52
// holds it in its low 32 bits; two instructions a half where the saturating
// conversion takes five.
[[gnu::always_inline]] inline Ints ToInts(Pair v) {
  const v128_t magic = wasm_f64x2_splat(6755399441055744.0);
  const v128_t lo = wasm_f64x2_add(wasm_f64x2_trunc(As<v128_t>(Two{v[0], v[1]})), magic);
  const v128_t hi = wasm_f64x2_add(wasm_f64x2_trunc(As<v128_t>(Two{v[2], v[3]})), magic);
  return As<Ints>(wasm_i32x4_shuffle(lo, hi, 0, 2, 4, 6));
}
// As std::clamp: pmax(a, b) is a < b ? b : a, pmin(a, b) is b < a ? b : a.
[[gnu::always_inline]] inline Pair Clamp(Pair v, Pair low, Pair high) {
  auto half = [](Pair p, int h) { return As<v128_t>(h == 0 ? Two{p[0], p[1]} : Two{p[2], p[3]}); };
  auto one = [&](int h) { return wasm_f64x2_pmin(wasm_f64x2_pmax(half(v, h), half(low, h)), half(high, h)); };
  return Join(one(0), one(1));
}
#else
[[gnu::always_inline]] inline Pair ToDoubles(Ints v) { return __builtin_convertvector(v, Pair); }
[[gnu::always_inline]] inline Pair ToDoubles(Four v) { return __builtin_convertvector(v, Pair); }
[[gnu::always_inline]] inline Ints ToInts(Pair v) { return __builtin_convertvector(v, Ints); }
[[gnu::always_inline]] inline Pair Clamp(Pair v, Pair low, Pair high) {
  v = v < low ? low : v;
  return high < v ? high : v;
}
#endif

// The block end's conversions, per route: the compiler's own, or on AVX2 its
// widest instructions by name (GCC widens four floats in halves). The same
// values either way; 16-bit words from levels that fit them.
struct TConvert {
  [[gnu::always_inline]] static Pair Doubles(Ints v) { return ToDoubles(v); }
  [[gnu::always_inline]] static Pair Doubles(Four v) { return ToDoubles(v); }
#ifdef __wasm_simd128__
  // The saturating narrowing is one instruction; the levels fit it.
  [[gnu::always_inline]] static void PutWords(std::uint8_t* at, Ints v) {
    const v128_t w = wasm_i32x4_shr(As<v128_t>(v), 12);
    wasm_v128_store64_lane(at, wasm_i16x8_narrow_i32x4(w, w), 0);
  }
#else
  [[gnu::always_inline]] static void PutWords(std::uint8_t* at, Ints v) {
    Store(at, __builtin_convertvector(v >> 12, Shorts));
  }
#endif
};
#ifdef QUELM_PAULA_AVX2
struct TConvertAvx2 {
  [[gnu::target("avx2")]] static Pair Doubles(Ints v) { return As<Pair>(_mm256_cvtepi32_pd(As<__m128i>(v))); }
  [[gnu::target("avx2")]] static Pair Doubles(Four v) { return As<Pair>(_mm256_cvtps_pd(As<__m128>(v))); }
  [[gnu::target("avx2")]] static void PutWords(std::uint8_t* at, Ints v) {
    const __m128i w = _mm_srai_epi32(As<__m128i>(v), 12);
    Store(at, _mm_cvtsi128_si64(_mm_packs_epi32(w, w)));
  }
};
#endif

// Four frames' inputs (frames k..k+3 of the chunk): the corrections,
// cleared as they are read for the block after next, plus the plain mix,
// then the stereo width.
struct TInput {
  float* Left;  // the corrections at the chunk's first frame
  float* Right;
  Pair Own, Other;
};
// Four frames' corrections, which are cleared.
[[gnu::always_inline]] inline Four TakeFour(float* at) {
  const Four total = Load<Four>(at);
  Store(at, Four{});
  return total;
}
// The corrections past the block's end cleared, once carried on.
inline void ClearTail(float* lanes) { std::fill(lanes + kModBufferFrames, lanes + kLane, 0.0f); }

template <bool kNarrow, typename C>
[[gnu::always_inline]] inline void InputFour(const TInput& in, std::size_t k, const std::int32_t* plainL,
                                             const std::int32_t* plainR, Pair& first, Pair& second) {
  const Pair ml = C::Doubles(Load<Ints>(plainL)) + C::Doubles(TakeFour(in.Left + k));
  const Pair mr = C::Doubles(Load<Ints>(plainR)) + C::Doubles(TakeFour(in.Right + k));
  Pair xl = ml, xr = mr;
  if constexpr (kNarrow) {
    xl = in.Own * ml + in.Other * mr;
    xr = in.Other * ml + in.Own * mr;
  }
  first = __builtin_shufflevector(xl, xr, 0, 4, 1, 5);
  second = __builtin_shufflevector(xl, xr, 2, 6, 3, 7);
}

// The cut to full scale (as std::clamp), then 32-bit levels; with Words the
// 16-bit samples (levels >> 12) straight into the output.
struct TOutput {
  Pair Gain, Low, High;
  std::int32_t* Left;  // at the chunk's first frame
  std::int32_t* Right;
  std::uint8_t* Words;
};
template <typename C>
[[gnu::always_inline]] inline void OutputTwo(const TOutput& out, std::size_t k, Pair y) {
  const Ints v = ToInts(Clamp(y * out.Gain, out.Low, out.High));
  if (out.Words != nullptr) {
    C::PutWords(out.Words + 4 * k, v);
  } else {
    out.Left[k] = v[0];
    out.Right[k] = v[1];
    out.Left[k + 1] = v[2];
    out.Right[k + 1] = v[3];
  }
}

// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 over a chunk of interleaved
// frames, both sides in one vector, in place.
[[gnu::always_inline]] inline void FilterChunk(const TModPaulaFilter& f, std::array<double, 4>& left,
                                               std::array<double, 4>& right, double* x) {
  Two x1 = {left[0], right[0]}, x2 = {left[1], right[1]}, y1 = {left[2], right[2]}, y2 = {left[3], right[3]};
  for (std::size_t k = 0; k < kChunk; ++k) {
    const Two in = Load<Two>(x + 2 * k);
    const Two y = f.Feed0 * in + f.Feed1 * x1 + f.Feed2 * x2 - f.Back1 * y1 - f.Back2 * y2;
    x2 = x1;
    x1 = in;
    y2 = y1;
    y1 = y;
    Store(x + 2 * k, y);
  }
  left = {x1[0], x2[0], y1[0], y2[0]};
  right = {x1[1], x2[1], y1[1], y2[1]};
}

// The high-pass alone (the A1200 at the usual rates, LED off): the filter's
// input terms, then the feedback, taken two frames at a time (y[n] = u[n] -
// a u[n-1] + a^2 y[n-2]), so that each side's even and odd frames make
// chains that do not wait on each other; one vector holds all four.
struct THighPass {
  Pair Feed0, Feed1, Back, Back2;
  Pair Before, Y;  // the two frames before: inputs and outputs
  Pair U;          // the input terms of those frames (the second frame's, in the high half)
  THighPass(const TModPaulaFilter& f, const TModPaulaSide& l, const TModPaulaSide& r)
      : Feed0(Splat(f.Feed0)),
        Feed1(Splat(f.Feed1)),
        Back(Splat(f.Back1)),
        Back2(Splat(f.Back1 * f.Back1)),
        Before(Of(l.State[2][1], r.State[2][1], l.State[2][0], r.State[2][0])),
        Y(Of(l.State[2][3], r.State[2][3], l.State[2][2], r.State[2][2])),
        U(Feed0 * Before + Feed1 * __builtin_shufflevector(Before, Before, 0, 1, 0, 1)) {}
  // u[n-1] for the two frames is the same product and sum as u[n] of the
  // frame before each: taken from the last call and this one, not again.
  [[gnu::always_inline]] Pair Next(Pair now) {
    const Pair between = __builtin_shufflevector(Before, now, 2, 3, 4, 5);
    const Pair u0 = Feed0 * now + Feed1 * between;
    const Pair u1 = __builtin_shufflevector(U, u0, 2, 3, 4, 5);
    Y = (u0 - Back * u1) + Back2 * Y;
    Before = now;
    U = u0;
    return Y;
  }
  void Keep(TModPaulaSide& l, TModPaulaSide& r) const {
    l.State[2] = {Before[2], Before[0], Y[2], Y[0]};
    r.State[2] = {Before[3], Before[1], Y[3], Y[1]};
  }
};

template <bool kNarrow, typename C>
[[gnu::always_inline]] inline void EndBlock(const TBlockEnd& end) {
  TModPaula& paula = *end.Paula;
  TModPaulaSide& l = paula.Sides[0];
  TModPaulaSide& r = paula.Sides[1];
  const Pair own = Splat(end.Own), other = Splat(end.Other), gain = Splat(end.Gain);
  const Pair high = Splat(end.Top), low = Splat(-end.Top - 1);
  // The plain mix is heard kW frames late: a chunk's first kW frames come
  // from the chunk (or block) before, kept aside before the chunk's outputs
  // take their place; the others from kW frames back in the mix.
  std::array<std::int32_t, kW> keptL = l.Tail, keptR = r.Tail;
  const TModPaulaFilter& hp = paula.HighPass;
  const bool alone = !end.LowPass && !end.Led;
  alignas(32) std::array<double, 2 * kChunk> x;  // the other filters' chunk, interleaved
  for (std::size_t from = 0; from < kModBufferFrames; from += kChunk) {
    const TInput in{end.Lanes[0] + from, end.Lanes[1] + from, own, other};
    const std::int32_t* mixL = end.Mix[0] + from;
    const std::int32_t* mixR = end.Mix[1] + from;
    auto input = [&](std::size_t k, Pair& first, Pair& second) {
      if (k < kW)
        InputFour<kNarrow, C>(in, k, keptL.data() + k, keptR.data() + k, first, second);
      else
        InputFour<kNarrow, C>(in, k, mixL + k - kW, mixR + k - kW, first, second);
    };
    std::array<std::int32_t, kW> nextL, nextR;
    std::copy_n(mixL + kChunk - kW, kW, nextL.begin());
    std::copy_n(mixR + kChunk - kW, kW, nextR.begin());
    const TOutput out{
        gain, low, high, end.Mix[0] + from, end.Mix[1] + from, end.Words != nullptr ? end.Words + 4 * from : nullptr};
    if (alone && end.Words != nullptr) {
      // The usual case: the whole chunk in one loop, in registers (the
      // outputs go elsewhere than the plain mix the inputs read).
      THighPass h(hp, l, r);
      for (std::size_t k = 0; k < kChunk; k += 4) {
        Pair first, second;
        input(k, first, second);
        OutputTwo<C>(out, k, h.Next(first));
        OutputTwo<C>(out, k + 2, h.Next(second));
      }
      h.Keep(l, r);
    } else {
      for (std::size_t k = 0; k < kChunk; k += 4) {
        Pair first, second;
        input(k, first, second);
        Store(x.data() + 2 * k, first);
        Store(x.data() + 2 * k + 4, second);
      }
      if (alone) {
        THighPass h(hp, l, r);
        for (std::size_t k = 0; k < kChunk; k += 2) Store(x.data() + 2 * k, h.Next(Load<Pair>(x.data() + 2 * k)));
        h.Keep(l, r);
      } else {
        if (end.LowPass) FilterChunk(paula.LowPass, l.State[0], r.State[0], x.data());
        if (end.Led) FilterChunk(paula.Led, l.State[1], r.State[1], x.data());
        FilterChunk(hp, l.State[2], r.State[2], x.data());
      }
      for (std::size_t k = 0; k < kChunk; k += 2) OutputTwo<C>(out, k, Load<Pair>(x.data() + 2 * k));
    }
    keptL = nextL;
    keptR = nextR;
  }
  l.Tail = keptL;
  r.Tail = keptR;
  // While the LED filter is out, it is kept settled on the signal that
  // would enter it, so that switching it in does not click.
  for (TModPaulaSide* p : {&l, &r})
    if (!end.Led) p->State[1].fill(p->State[2][0]);
  // The corrections past the block's end move to the lanes' start for the
  // next block, unless they went on to the other set's already.
  for (float* lanes : end.Lanes) {
    if (!end.ZeroTail) CarryLanesOn(lanes, lanes);
    ClearTail(lanes);
  }
}

template <typename C>
[[gnu::always_inline]] inline void EndBlock(const TBlockEnd& end) {
  if (end.Narrow)
    EndBlock<true, C>(end);
  else
    EndBlock<false, C>(end);
}

// The routes: one body, compiled for each instruction set. Every operation
// is the same IEEE one on every route (no contraction), so they give the
// same bytes.
void EndBlockPortable(const TBlockEnd& end) { EndBlock<TConvert>(end); }
#ifdef QUELM_PAULA_AVX2
[[gnu::target("avx2"), gnu::flatten]] void EndBlockAvx2(const TBlockEnd& end) { EndBlock<TConvertAvx2>(end); }
#endif

}  // namespace

void TMiniMOD::PaulaSilence(int channel, std::uint32_t frame) {
  if (StepEvents != nullptr) {
    StepEvents->push_back({nullptr, 0, 0, 0, static_cast<std::uint32_t>(channel), frame, 0, 0, 0, 0});
    return;
  }
  FallSilent(Paula, MixLanes(), static_cast<std::size_t>(channel), frame);
}

namespace {

// A batch of one side's steps, in time order: each step's frame, its window
// of the table and its size. Working them out first and adding the rows
// after keeps each loop small.
constexpr std::size_t kBatch = 256;
static_assert(kLane < 65536 && kLane >= kModBufferFrames + kTaps + kRing && kLane % kRing == 0);
struct TStepBatch {
  std::array<std::uint32_t, kBatch> At;
  // Where the step's window of the table starts, in floats from the first
  // row: its row's entry -(At % kRing), so that piece q's eight frames take
  // the eight floats from there (see GatherRows).
  std::array<std::int32_t, kBatch> Window;
  std::array<float, kBatch> Amount;
};
constexpr std::int32_t WindowOf(std::uint32_t row, std::uint32_t at) {
  return static_cast<std::int32_t>(row * StepTable::kRowFloats + kRing - at % kRing);
}

using Eight8 = std::uint32_t __attribute__((vector_size(32)));
using EightPast = std::int32_t __attribute__((vector_size(32)));
using EightFloats = float __attribute__((vector_size(32)));

// Eight successive values' steps into the batch at n: `ahead` and `past` are
// their frames from the run's start and how far past each value's start
// those frames are. Levels in 32 bits (wrapping, so defined for any data):
// samples of 16 bits at a gain up to 4,096 stay well inside, where each
// step's size is the 64-bit route's, rounded once to float.
[[gnu::always_inline]] inline void EightSteps(TStepBatch& batch, std::size_t n, const std::int32_t* values,
                                              std::uint32_t gain, std::uint32_t frame, Eight8 ahead, EightPast past,
                                              std::uint32_t& last, double scale) {
  Eight8 v;
  std::memcpy(&v, values, sizeof v);
  const Eight8 levels = v * gain;
  const Eight8 carry = Eight8{} + last;
  const Eight8 before = __builtin_shufflevector(carry, levels, 7, 8, 9, 10, 11, 12, 13, 14);
  const Eight8 change = levels - before;
  const EightFloats amount = __builtin_convertvector(As<EightPast>(change), EightFloats);
  last = levels[7];
  const Eight8 at = frame + ahead;
  std::memcpy(batch.At.data() + n, &at, sizeof at);
  // The row: past x reciprocal >> 32, exact in double (below 2^53).
  const Pair factor = Splat(scale);
  const Ints low = ToInts(ToDoubles(Ints{past[0], past[1], past[2], past[3]}) * factor);
  const Ints high = ToInts(ToDoubles(Ints{past[4], past[5], past[6], past[7]}) * factor);
  EightPast row = __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
  row = row > static_cast<std::int32_t>(kPhases - 1) ? static_cast<std::int32_t>(kPhases - 1) : row;
  // WindowOf, eight at a time.
  const EightPast window = row * static_cast<std::int32_t>(StepTable::kRowFloats) + static_cast<std::int32_t>(kRing) -
                           As<EightPast>(at & (kRing - 1));
  std::memcpy(batch.Window.data() + n, &window, sizeof window);
  std::memcpy(batch.Amount.data() + n, &amount, sizeof amount);
}

// The rows of a batch's steps, gathered eight frames at a time: three
// vectors hold the corrections of the eight-frame pieces q, q + 1 and q + 2
// (a step's sixteen frames from anywhere in piece q reach into q + 2), and
// each piece is added to the side's corrections once the steps have moved
// past it. Every step adds into registers only, and memory is written once
// per piece, where adding each row into memory would wait on the store of
// the step before, whose frames it overlaps. (Steps out of order would
// still be added right: a step behind q writes the three pieces out first.)
// With kSkipHeld, steps whose level stayed are passed over.
template <bool kSkipHeld>
[[gnu::always_inline]] inline void GatherRows(float* lanes, const StepTable& table, const TStepBatch& batch,
                                              std::size_t count) {
  std::uint32_t q = batch.At[0] / kRing;
  EightFloats a0{}, a1{}, a2{};
  auto put = [&](std::uint32_t piece, EightFloats v) {
    float* at = lanes + std::size_t{piece} * kRing;
    Store(at, Load<EightFloats>(at) + v);
  };
  for (std::size_t i = 0; i < count; ++i) {
    if constexpr (kSkipHeld)
      if (As<std::uint32_t>(batch.Amount[i]) == 0) continue;  // a size from an integer is never -0
    const std::uint32_t at = batch.At[i], piece = at / kRing;
    if (piece != q) {
      if (piece - q >= 3) {
        put(q, a0);
        put(q + 1, a1);
        put(q + 2, a2);
        a0 = a1 = a2 = EightFloats{};
      } else {
        for (; q != piece; ++q) {
          put(q, a0);
          a0 = a1;
          a1 = a2;
          a2 = EightFloats{};
        }
      }
      q = piece;
    }
    // Row entry k falls at frame at + k: piece q's frames take entries -r..7 - r.
    const float* row = table.Entries.data() + batch.Window[i];
    const float a = batch.Amount[i];
    const EightFloats amount = {a, a, a, a, a, a, a, a};  // one broadcast (a zero vector + a costs an add)
    a0 += amount * Load<EightFloats>(row);
    a1 += amount * Load<EightFloats>(row + kRing);
    a2 += amount * Load<EightFloats>(row + 2 * kRing);
  }
  put(q, a0);
  put(q + 1, a1);
  put(q + 2, a2);
}

// Adding a step whose level stayed adds zeros. Where most levels change (a
// sample's waveform), every step is gathered, without a branch that would
// follow the data; where most stay (silence, a chip sound's flat stretches),
// those are passed over, a branch that then mostly goes one way.
[[gnu::always_inline]] inline void AddRows(float* lanes, const StepTable& table, const TStepBatch& batch,
                                           std::size_t count) {
  if (count == 0) return;
  std::uint32_t changed = 0;  // 32 bits, so that the count runs eight sizes a vector
  for (std::size_t i = 0; i < count; ++i) changed += As<std::uint32_t>(batch.Amount[i]) != 0 ? 1 : 0;
  if (2 * changed < count)
    GatherRows<true>(lanes, table, batch, count);
  else
    GatherRows<false>(lanes, table, batch, count);
}

[[gnu::always_inline]] inline void AddRunSteps(TModPaula& paula, const TModLanes& lanes, const TModStepEvent& run) {
  const std::size_t c = run.Channel;
  const std::uint32_t frame = run.Frame, count = run.Count, step = run.Step;
  const std::uint64_t loopEnd = run.LoopEnd, loopValues = run.LoopValues, position = run.Position;
  const std::int32_t* data = run.Data;
  const std::int32_t leftGain = run.LeftGain, rightGain = run.RightGain;
  const StepTable& table = Steps();
  std::int64_t lastLeft = paula.LastLeft[c], lastRight = paula.LastRight[c];
  std::uint64_t lastIndex = paula.LastIndex[c];
  const std::uint64_t perFrame = std::max<std::uint32_t>(step, 1);
  // The frame's share of a step that came `past` (16.16 values) before it.
  // past x kPhases / step, by a reciprocal worked out once per run.
  const std::uint64_t reciprocal = (std::uint64_t{kPhases} << 32) / perFrame;
  auto phaseOf = [&](std::uint64_t past) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(kPhases - 1, (past * reciprocal) >> 32));
  };
  auto crossings = [&](std::uint32_t i, std::uint64_t from, std::uint64_t to, std::uint64_t past) {
    // One step at each value entered since the frame before, at the time
    // the position crossed it; `past` is how far the position has gone
    // beyond value `to`'s start.
    for (std::uint64_t j = from + 1; j <= to; ++j) {
      const std::int32_t v = data[loopValues != 0 && j >= loopEnd ? j - loopValues : j];
      const std::int64_t jl = std::int64_t{v} * leftGain, jr = std::int64_t{v} * rightGain;
      if (jl != lastLeft || jr != lastRight)
        AddStep(lanes, table, frame + i, phaseOf(past + ((to - j) << 16)), jl - lastLeft, jr - lastRight);
      lastLeft = jl;
      lastRight = jr;
    }
  };
  {
    // The run's first frame may follow a loop's wrap, a new note or a new
    // volume; later frames only move on through the data.
    const std::uint64_t at = position >> 16;
    const std::uint64_t ahead = at > lastIndex ? at : at + loopValues;
    if (ahead > lastIndex && ahead - lastIndex <= 16 && (ahead - lastIndex) * 65536 < perFrame + 65536) {
      crossings(0, lastIndex, ahead, position & 0xFFFF);
    } else {
      const std::int64_t l = std::int64_t{data[at]} * leftGain, r = std::int64_t{data[at]} * rightGain;
      if (l != lastLeft || r != lastRight)
        AddStep(lanes, table, frame, at != lastIndex ? phaseOf(position & 0xFFFF) : 0, l - lastLeft, r - lastRight);
      lastLeft = l;
      lastRight = r;
    }
    lastIndex = at;
  }
  // Later frames: each value the position enters is found by arithmetic
  // rather than by looking at every frame. Value j is entered at the first
  // frame f whose position reaches j << 16, `past` beyond it; from one value
  // to the next, f moves on by 65,536 / step frames, or one more where the
  // remainder runs out.
  if (count > 1 && step != 0) {
    const std::uint64_t lastAt = (position + std::uint64_t{count - 1} * step) >> 16;
    std::uint64_t j = lastIndex + 1;
    if (j <= lastAt) {
      const std::uint64_t gap = (j << 16) - position;
      auto f = static_cast<std::uint32_t>((gap + step - 1) / step);
      auto past = static_cast<std::int64_t>(position + std::uint64_t{f} * step - (j << 16));
      const std::uint32_t whole = 65536 / step;
      const std::int64_t rest = 65536 % step;
      const std::uint64_t wrapAt = loopValues != 0 ? loopEnd : ~std::uint64_t{0};
      // Without a branch: which way it goes follows the pitch's fraction,
      // which no predictor learns.
      auto next = [&] {
        past -= rest;
        const std::int64_t under = past >> 63;  // all ones where the remainder ran out
        past += under & std::int64_t{step};
        f += whole + static_cast<std::uint32_t>(under & 1);
      };
      auto value = [&](std::uint64_t index) { return data[index >= wrapAt ? index - loopValues : index]; };
      // A voice on one side only (the songs pan hard): after the first
      // frame the other side's level is and stays 0.
      if (rightGain == 0 || leftGain == 0) {
        const bool toLeft = rightGain == 0;
        float* side = lanes[toLeft ? 0 : 1];
        const std::int32_t gain = toLeft ? leftGain : rightGain;
        std::int64_t last = toLeft ? lastLeft : lastRight;
        // In batches on one side of the loop's wrap: each value's step is
        // written down (eight values at a time in vectors), then the rows
        // are added for those whose level changed.
        TStepBatch batch;
        // Eight at a time where past fits 32 bits and the levels do.
        const bool eights = step < (1u << 30) && gain >= -4096 && gain <= 4096;
        const std::uint32_t whole8 = (8u << 16) / step;
        const auto rest8 = static_cast<std::int32_t>((8u << 16) % step);
        const double scale = static_cast<double>(reciprocal) / 4294967296.0;  // exact: a power of two
        while (j <= lastAt) {
          const bool wrapped = j >= wrapAt;
          const std::uint64_t stop = std::min(wrapped ? lastAt : std::min(lastAt, wrapAt - 1), j + (kBatch - 1));
          const std::int32_t* values = data + (wrapped ? j - loopValues : j);
          const auto inBatch = static_cast<std::size_t>(stop - j + 1);
          std::size_t n = 0;
          if (eights && inBatch >= 8) {
            Eight8 ahead;
            EightPast past8;
            for (std::size_t i = 0; i < 8; ++i) {
              ahead[i] = f;
              past8[i] = static_cast<std::int32_t>(past);
              next();
            }
            auto last32 = static_cast<std::uint32_t>(last);
            for (; n + 8 <= inBatch; n += 8) {
              EightSteps(batch, n, values + n, static_cast<std::uint32_t>(gain), frame, ahead, past8, last32, scale);
              past8 -= rest8;
              const EightPast under = past8 >> 31;  // all ones where the remainder ran out
              past8 += under & static_cast<std::int32_t>(step);
              ahead += whole8 - As<Eight8>(under);
            }
            last = static_cast<std::int32_t>(last32);
            f = ahead[0];
            past = past8[0];
          }
          for (; n < inBatch; ++n) {
            const std::int64_t level = std::int64_t{values[n]} * gain;
            const std::uint32_t at = frame + f;
            batch.At[n] = at;
            batch.Window[n] = WindowOf(phaseOf(static_cast<std::uint64_t>(past)), at);
            batch.Amount[n] = static_cast<float>(level - last);
            last = level;
            next();
          }
          j = stop + 1;
          AddRows(side, table, batch, inBatch);
        }
        (toLeft ? lastLeft : lastRight) = last;
      }
      for (; j <= lastAt; ++j) {
        const std::int32_t v = value(j);
        const std::int64_t jl = std::int64_t{v} * leftGain, jr = std::int64_t{v} * rightGain;
        if (jl != lastLeft || jr != lastRight)
          AddStep(lanes, table, frame + f, phaseOf(static_cast<std::uint64_t>(past)), jl - lastLeft, jr - lastRight);
        lastLeft = jl;
        lastRight = jr;
        next();
      }
      lastIndex = lastAt;
    }
  }
  paula.LastLeft[c] = lastLeft;
  paula.LastRight[c] = lastRight;
  paula.LastIndex[c] = lastIndex;
}

// The routes, as for the block's end.
void AddRunStepsPortable(TModPaula& paula, const TModLanes& lanes, const TModStepEvent& run) {
  AddRunSteps(paula, lanes, run);
}
#ifdef QUELM_PAULA_AVX2
[[gnu::target("avx2")]] void AddRunStepsAvx2(TModPaula& paula, const TModLanes& lanes, const TModStepEvent& run) {
  AddRunSteps(paula, lanes, run);
}
#endif
void AddRunStepsOn(TModPaula& paula, const TModLanes& lanes, const TModStepEvent& run) {
#ifdef QUELM_PAULA_AVX2
  if (CpuHasAvx2()) {
    AddRunStepsAvx2(paula, lanes, run);
    return;
  }
#endif
  AddRunStepsPortable(paula, lanes, run);
}

}  // namespace

std::uint64_t TMiniMOD::MixRunPaula(int channel, std::uint32_t frame, std::uint64_t loopEnd, std::uint64_t loopValues,
                                    const std::int32_t* data, std::uint32_t count, std::int32_t leftGain,
                                    std::int32_t rightGain, std::uint64_t position, std::uint32_t step,
                                    std::int32_t* left, std::int32_t* right) {
  // The held values, as the plain route adds them (or written down for the
  // finishing stage to add); then the steps.
  std::uint64_t after = 0;
  if (PlainRuns != nullptr) {
    PlainRuns->push_back({data, position, step, frame, count, leftGain, rightGain});
    after = position + std::uint64_t{step} * count;
  } else {
    after = MixRun(data, count, leftGain, rightGain, position, step, left, right);
  }
  if (count == 0) return after;
  BlockStepValues += (std::uint64_t{count} * step) >> 16;
  const TModStepEvent run{data,  loopEnd, loopValues, position, static_cast<std::uint32_t>(channel),
                          frame, count,   step,       leftGain, rightGain};
  if (StepEvents != nullptr)
    StepEvents->push_back(run);
  else
    AddRunStepsOn(Paula, MixLanes(), run);
  return after;
}

void EndPaulaBlock(const TModBlockJob& job) {
  // E0x takes effect from the next block. The output gain is taken here, and
  // the cut to the output's full scale (RenderBuffer then skips its own pass
  // unless the intro's smoothing runs). The stereo width: each side keeps
  // (100 + width) / 200 of itself and takes the rest of the other, so that
  // their sum stays.
  const double own = (100.0 + job.StereoPercent) / 200;
  const TModPaula& paula = *job.Paula;
  const TBlockEnd end{job.Mix,
                      job.Out,
                      job.Paula,
                      job.Lanes,
                      paula.LowPass.Used,
                      job.Led && paula.Led.Used,
                      job.StereoPercent != 100,
                      job.ZeroTail,
                      own,
                      1 - own,
                      job.Smooth ? 1.0 : job.Gain / 65536.0,
                      job.Smooth ? 2147483647.0 : static_cast<double>((1 << 27) - 1)};
#ifdef QUELM_PAULA_AVX2
  if (CpuHasAvx2()) {
    EndBlockAvx2(end);
    return;
  }
#endif
  EndBlockPortable(end);
}

void TMiniMOD::FinishPaulaBlock(std::uint8_t* words) { EndPaulaBlock(BlockJob(words)); }

bool TMiniMOD::SplitSides(const std::vector<TModStepEvent>& events,
                          std::array<std::uint8_t, kModMaxChannels + 1>& levels,
                          std::array<std::int8_t, kModMaxChannels + 1>& side) {
  // A run's steps touch each side where a level may sound before it (the
  // step back to zero) or where its gain is not zero; after a run a side's
  // level may sound only where its gain is not zero, after a silence nowhere.
  std::array<std::uint8_t, kModMaxChannels + 1> touched{};
  for (const TModStepEvent& e : events) {
    std::uint8_t& level = levels[e.Channel];
    const auto now =
        static_cast<std::uint8_t>(e.Count == 0 ? 0 : (e.LeftGain != 0 ? 1 : 0) | (e.RightGain != 0 ? 2 : 0));
    touched[e.Channel] |= level | now;
    level = now;
  }
  // A channel stays with the thread that had it in the block before (its
  // state may still be in use there): one that moves, or sounds on both
  // sides, is no split.
  bool split = true;
  for (std::size_t c = 0; c < touched.size(); ++c) {
    const std::uint8_t t = touched[c] | levels[c];
    const int want = t == 0 ? side[c] : (t & 2) != 0 ? 1 : 0;
    split = split && t != 3 && (side[c] < 0 || want == side[c]);
    side[c] = static_cast<std::int8_t>(std::max(want, 0));
  }
  return split;
}

void RunModStepWork(const TModStepWork& work) {
  TModPaula& paula = *work.Paula;
  for (const TModStepEvent& e : *work.Events) {
    if (work.Side >= 0 && work.ChannelSide[e.Channel] != work.Side) continue;
    if (e.Count == 0)
      FallSilent(paula, work.Lanes, e.Channel, e.Frame);  // PaulaSilence's event
    else
      AddRunStepsOn(paula, work.Lanes, e);
  }
  // The right side's corrections past the block's end, where the next block
  // (in the other set) takes them up; the block's end then clears these.
  if (work.CarryTo != nullptr) CarryLanesOn(work.Lanes[1], work.CarryTo);
}

void CarryLanesOn(const float* from, float* to) { std::copy(from + kModBufferFrames, from + kLane, to); }

void CopyLaneStarts(const float* from, float* to) { std::copy(from, from + (kLane - kModBufferFrames), to); }

}  // namespace quelm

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

#include "engine/minimod.h"

namespace quelm {
namespace {

constexpr int kW = kPaulaStepHalfWidth;
constexpr int kTaps = 2 * kW;
constexpr std::uint32_t kPhases = 256;  // step times resolved to 1/256 frame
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
// entry [phase][k] is added at the k-th frame from the step's frame on.
// The band limit is 0.45 of the output rate (0.9 of Nyquist), the kernel a
// Blackman-windowed sinc 2 x kW frames long.
struct StepTable {
  alignas(64) std::array<std::array<float, kTaps>, kPhases> Entries{};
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
        Entries[p][static_cast<std::size_t>(k)] = static_cast<float>(band - (k >= kW ? 1.0 : 0.0));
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

double Filter(const TModPaulaFilter& f, std::array<double, 4>& s, double x) {
  const double y = f.Feed0 * x + f.Feed1 * s[0] + f.Feed2 * s[1] - f.Back1 * s[2] - f.Back2 * s[3];
  s = {x, s[0], y, s[2]};
  return y;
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

using Four = float __attribute__((vector_size(16)));

// A step's correction into one side's lanes; inlined into the channels'
// loops. Four values at a time, written out so that the loop stays a vector
// one after inlining (each lane is a multiply, then an add: the same bytes).
[[gnu::always_inline]] inline void AddRow(float* lanes, const StepTable& table, std::uint32_t frame,
                                          std::uint32_t phase, float amount) {
  const float* row = table.Entries[phase].data();
  float* out = lanes + (frame % kPaulaLanes) * TModPaulaSide::kLaneFrames + kPaulaLanes + (frame - frame % kPaulaLanes);
  const Four a = {amount, amount, amount, amount};
  for (int k = 0; k < kTaps; k += 4) {
    Four o, r;
    std::memcpy(&o, out + k, sizeof o);
    std::memcpy(&r, row + k, sizeof r);
    o += a * r;
    std::memcpy(out + k, &o, sizeof o);
  }
}

// A step into each side that changes.
[[gnu::always_inline]] inline void AddStep(TModPaula& paula, const StepTable& table, std::uint32_t frame,
                                           std::uint32_t phase, std::int64_t left, std::int64_t right) {
  if (left != 0) AddRow(paula.Sides[0].Steps.data(), table, frame, phase, static_cast<float>(left));
  if (right != 0) AddRow(paula.Sides[1].Steps.data(), table, frame, phase, static_cast<float>(right));
}

}  // namespace

void TMiniMOD::PaulaStep(std::uint32_t frame, std::uint32_t phase, std::int64_t left, std::int64_t right) {
  // Most voices sound on one side (the songs pan hard; the stereo width is
  // applied to the finished sides), so a side without a change is passed over.
  AddStep(Paula, Steps(), frame, phase, left, right);
}

void TMiniMOD::PaulaSilence(int channel, std::uint32_t frame) {
  const auto c = static_cast<std::size_t>(channel);
  if (Paula.LastLeft[c] == 0 && Paula.LastRight[c] == 0) return;
  PaulaStep(frame, 0, -Paula.LastLeft[c], -Paula.LastRight[c]);
  Paula.LastLeft[c] = Paula.LastRight[c] = 0;
}

std::uint64_t TMiniMOD::MixRunPaula(int channel, std::uint32_t frame, std::uint64_t loopEnd, std::uint64_t loopValues,
                                    const std::int32_t* data, std::uint32_t count, std::int32_t leftGain,
                                    std::int32_t rightGain, std::uint64_t position, std::uint32_t step,
                                    std::int32_t* left, std::int32_t* right) {
  const auto c = static_cast<std::size_t>(channel);
  std::int64_t lastLeft = Paula.LastLeft[c], lastRight = Paula.LastRight[c];
  std::uint64_t lastIndex = Paula.LastIndex[c];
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
        PaulaStep(frame + i, phaseOf(past + ((to - j) << 16)), jl - lastLeft, jr - lastRight);
      lastLeft = jl;
      lastRight = jr;
    }
  };
  // The held values, as the plain route adds them; then the steps.
  const std::uint64_t after = MixRun(data, count, leftGain, rightGain, position, step, left, right);
  if (count == 0) return after;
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
        PaulaStep(frame, at != lastIndex ? phaseOf(position & 0xFFFF) : 0, l - lastLeft, r - lastRight);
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
      const StepTable& table = Steps();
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
        float* lanes = Paula.Sides[toLeft ? 0 : 1].Steps.data();
        const std::int32_t gain = toLeft ? leftGain : rightGain;
        std::int64_t last = toLeft ? lastLeft : lastRight;
        for (; j <= lastAt; ++j) {
          const std::int64_t level = std::int64_t{value(j)} * gain;
          if (level != last)
            AddRow(lanes, table, frame + f, phaseOf(static_cast<std::uint64_t>(past)),
                   static_cast<float>(level - last));
          last = level;
          next();
        }
        (toLeft ? lastLeft : lastRight) = last;
      }
      for (; j <= lastAt; ++j) {
        const std::int32_t v = value(j);
        const std::int64_t jl = std::int64_t{v} * leftGain, jr = std::int64_t{v} * rightGain;
        if (jl != lastLeft || jr != lastRight)
          AddStep(Paula, table, frame + f, phaseOf(static_cast<std::uint64_t>(past)), jl - lastLeft, jr - lastRight);
        lastLeft = jl;
        lastRight = jr;
        next();
      }
      lastIndex = lastAt;
    }
  }
  Paula.LastLeft[c] = lastLeft;
  Paula.LastRight[c] = lastRight;
  Paula.LastIndex[c] = lastIndex;
  return after;
}

void TMiniMOD::FinishPaulaBlock() {
  constexpr double kTop = 2147483647.0;
  constexpr std::size_t kLane = TModPaulaSide::kLaneFrames;
  for (int side = 0; side < 2; ++side) {
    TModPaulaSide& p = Paula.Sides[static_cast<std::size_t>(side)];
    auto& mix = side == 0 ? MixLeft : MixRight;
    std::array<std::int32_t, kW> tail;
    std::copy(mix.end() - kW, mix.end(), tail.begin());
    // From the end backwards, so that each frame still finds the plain value
    // kW frames before it.
    for (std::size_t i = mix.size(); i-- > kW;) mix[i] = mix[i - kW];
    std::copy(p.Tail.begin(), p.Tail.end(), mix.begin());
    p.Tail = tail;
  }
  // Both sides in one pass: their filters' chains run side by side. E0x
  // takes effect from the next block.
  TModPaulaSide& l = Paula.Sides[0];
  TModPaulaSide& r = Paula.Sides[1];
  const bool lowPass = Paula.LowPass.Used;
  const bool led = LedFilter && Paula.Led.Used;
  // The output gain is taken here, and the cut to the output's full scale
  // (RenderBuffer then skips its own pass unless the intro's smoothing runs).
  const double gain = FilterOn ? 1.0 : OutputGain / 65536.0;
  const double top = FilterOn ? kTop : static_cast<double>((1 << 27) - 1);
  auto cut = [&](double x) { return static_cast<std::int32_t>(std::clamp(x * gain, -top - 1, top)); };
  // The stereo width: each side keeps (100 + width) / 200 of itself and
  // takes the rest of the other, so that their sum stays.
  const double own = (100.0 + SoundOptions.StereoPercent) / 200, other = 1 - own;
  const bool narrow = SoundOptions.StereoPercent != 100;
  // The step corrections at frame i: lane m holds frame i at kPaulaLanes + i - m.
  static_assert(kPaulaLanes == 4);
  auto steps = [](const TModPaulaSide& p, std::size_t i) {
    const float* s = p.Steps.data() + kPaulaLanes + i;
    return static_cast<double>(((s[0] + s[kLane - 1]) + s[2 * kLane - 2]) + s[3 * kLane - 3]);
  };
  if (!lowPass && !led) {
    // The high-pass alone (the A1200 at the usual rates, LED off), a chunk
    // at a time: the inputs, then the filter's input terms, in loops that
    // run many frames at once; then the feedback, taken two frames at a time
    // (y[n] = u[n] - a u[n-1] + a^2 y[n-2]), so that each side's even and
    // odd frames make two chains that do not wait on each other.
    const TModPaulaFilter& hp = Paula.HighPass;
    const double a = hp.Back1, a2 = a * a;
    constexpr std::size_t kChunk = 256;
    std::array<double, kChunk + 2> xl, xr;  // the two frames before the chunk, then the chunk
    std::array<double, kChunk> vl, vr;
    for (std::size_t from = 0; from < MixLeft.size(); from += kChunk) {
      xl[0] = l.State[2][1];
      xl[1] = l.State[2][0];
      xr[0] = r.State[2][1];
      xr[1] = r.State[2][0];
      for (std::size_t k = 0; k < kChunk; ++k) {
        const std::size_t i = from + k;
        const double ml = static_cast<double>(MixLeft[i]) + steps(l, i);
        const double mr = static_cast<double>(MixRight[i]) + steps(r, i);
        xl[k + 2] = narrow ? own * ml + other * mr : ml;
        xr[k + 2] = narrow ? other * ml + own * mr : mr;
      }
      for (std::size_t k = 0; k < kChunk; ++k) {
        const double ul = hp.Feed0 * xl[k + 2] + hp.Feed1 * xl[k + 1];
        const double ur = hp.Feed0 * xr[k + 2] + hp.Feed1 * xr[k + 1];
        const double ul1 = hp.Feed0 * xl[k + 1] + hp.Feed1 * xl[k];
        const double ur1 = hp.Feed0 * xr[k + 1] + hp.Feed1 * xr[k];
        vl[k] = ul - a * ul1;
        vr[k] = ur - a * ur1;
      }
      double l1 = l.State[2][2], l2 = l.State[2][3], r1 = r.State[2][2], r2 = r.State[2][3];
      for (std::size_t k = 0; k < kChunk; k += 2) {
        const double yl0 = vl[k] + a2 * l2, yr0 = vr[k] + a2 * r2;
        const double yl1 = vl[k + 1] + a2 * l1, yr1 = vr[k + 1] + a2 * r1;
        l2 = yl0;
        l1 = yl1;
        r2 = yr0;
        r1 = yr1;
        MixLeft[from + k] = cut(yl0);
        MixRight[from + k] = cut(yr0);
        MixLeft[from + k + 1] = cut(yl1);
        MixRight[from + k + 1] = cut(yr1);
      }
      l.State[2] = {xl[kChunk + 1], xl[kChunk], l1, l2};
      r.State[2] = {xr[kChunk + 1], xr[kChunk], r1, r2};
    }
  }
  for (std::size_t i = 0; i < MixLeft.size() && (lowPass || led); ++i) {
    double xl = static_cast<double>(MixLeft[i]) + steps(l, i);
    double xr = static_cast<double>(MixRight[i]) + steps(r, i);
    if (narrow) {
      const double nl = own * xl + other * xr;
      xr = other * xl + own * xr;
      xl = nl;
    }
    if (lowPass) {
      xl = Filter(Paula.LowPass, l.State[0], xl);
      xr = Filter(Paula.LowPass, r.State[0], xr);
    }
    if (led) {
      xl = Filter(Paula.Led, l.State[1], xl);
      xr = Filter(Paula.Led, r.State[1], xr);
    }
    MixLeft[i] = cut(Filter(Paula.HighPass, l.State[2], xl));
    MixRight[i] = cut(Filter(Paula.HighPass, r.State[2], xr));
  }
  for (TModPaulaSide* p : {&l, &r}) {
    // While the LED filter is out, it is kept settled on the signal that
    // would enter it, so that switching it in does not click.
    if (!led) p->State[1].fill(p->State[2][0]);
    for (std::size_t m = 0; m < kPaulaLanes; ++m) {
      float* lane = p->Steps.data() + m * kLane;
      std::copy(lane + kModBufferFrames, lane + kLane, lane);
      std::fill(lane + (kLane - kModBufferFrames), lane + kLane, 0.0f);
    }
  }
}

}  // namespace quelm

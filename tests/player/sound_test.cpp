// The sound options: the Amiga model's filters and band-limited steps, the
// interpolations, stereo width. Measured on tones played by a voice set up
// by hand, through RenderBuffer, against the plain route.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "base/cpu_features.h"
#include "engine/minimod.h"

namespace quelm::testing {
namespace {

constexpr double kPi = std::numbers::pi;

struct Tone {
  std::vector<std::int32_t> data;  // looped whole, plus the 128 values of padding the mixer may read
  std::uint32_t loopLength;
};

// `periods` periods of a sine, `valuesPerPeriod` values each, amplitude 16,000.
Tone SineTone(int periods, double valuesPerPeriod) {
  Tone t;
  t.loopLength = static_cast<std::uint32_t>(std::lround(periods * valuesPerPeriod));
  for (std::uint32_t i = 0; i < t.loopLength + 128; ++i)
    t.data.push_back(static_cast<std::int32_t>(std::lround(16'000 * std::sin(2 * kPi * i / valuesPerPeriod))));
  return t;
}

// The left output of one voice (hard left, full volume, one channel) after
// three blocks (0.56 s) in which the 5 Hz high-pass settles, as doubles.
std::vector<double> Render(const Tone& tone, std::uint32_t rate, std::uint32_t step, TModSoundOptions options,
                           bool led = false, int blocks = 5) {
  auto m = std::make_unique<TMiniMOD>();
  EXPECT_TRUE(m->SetFormat(rate, true, true));
  m->SetSoundOptions(options);
  m->ChannelCount = 1;
  m->TickSamplesLeft = 1u << 30;
  m->LedFilter = led;
  TModChannel& ch = m->Channels[1];
  ch.Active = true;
  ch.Volume = 64;
  ch.Step = step;
  ch.Sample.Data = tone.data.data();
  ch.Sample.Length = tone.loopLength;
  ch.Sample.LoopEnd = ch.Sample.LoopLength = tone.loopLength;
  ch.Sample.Looped = true;
  std::vector<std::uint8_t> block(m->BufferBytes);
  std::vector<double> left;
  for (int b = 0; b < blocks; ++b) {
    m->RenderBuffer(block);
    if (b < 3) continue;
    for (std::size_t f = 0; f < kModBufferFrames; ++f)
      left.push_back(static_cast<std::int16_t>(block[f * 4] | (block[f * 4 + 1] << 8)));
  }
  return left;
}

// The output split into the tone at `frequency` (cycles per frame) and
// everything else: their levels in dB (of the 16-bit full scale).
struct Split {
  double toneDb, restDb;
};
Split Measure(const std::vector<double>& y, double frequency) {
  std::complex<double> sum;
  for (std::size_t i = 0; i < y.size(); ++i)
    sum += y[i] * std::polar(1.0, -2 * kPi * frequency * static_cast<double>(i));
  const std::complex<double> c = sum * 2.0 / static_cast<double>(y.size());
  double rest = 0, tone = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double fit = std::real(c * std::polar(1.0, 2 * kPi * frequency * static_cast<double>(i)));
    tone += fit * fit;
    rest += (y[i] - fit) * (y[i] - fit);
  }
  auto db = [&](double energy) { return 10 * std::log10(energy / static_cast<double>(y.size()) / (32768.0 * 32768)); };
  return {db(tone), db(rest)};
}

constexpr TModSoundOptions kPlain{};
constexpr TModSoundOptions kA500{TModInterpolation::kNone, TModAmiga::kA500, 100, 65'536};
constexpr TModSoundOptions kA1200{TModInterpolation::kNone, TModAmiga::kA1200, 100, 65'536};

// Step 1.0 reads the tone at the output rate as it is, so the response is
// the model's alone. A500's RC low-pass: -3 dB at 4,421 Hz; the LED filter
// (2-pole, 3,091 Hz, Q 0.66) is 3 dB down at 2,873 Hz.
TEST(SoundOptions, AmigaFiltersAt44100) {
  struct {
    const char* name;
    TModSoundOptions options;
    bool led;
    double hz, wantDb;
  } const cases[] = {
      {"A500 low-pass", kA500, false, 4421, -3.01},
      {"A500 low-pass, an octave below", kA500, false, 2210, -0.97},
      {"A1200: nothing in the band", kA1200, false, 4421, 0},
      {"LED", kA1200, true, 2873, -3.01},
      {"LED, at its corner", kA1200, true, 3091, -3.61},
      {"LED and A500 together", kA500, true, 2873, -3.01 - 1.48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double valuesPerPeriod = 44'100 / c.hz;
    const Tone tone = SineTone(400, valuesPerPeriod);
    const double plain = Measure(Render(tone, 44'100, 65'536, kPlain), 1 / valuesPerPeriod).toneDb;
    const double model = Measure(Render(tone, 44'100, 65'536, c.options, c.led), 1 / valuesPerPeriod).toneDb;
    EXPECT_NEAR(model - plain, c.wantDb, 0.25);
  }
}

// The A1200's RC low-pass (680 ohm, 6,800 pF) lies above Nyquist at 44.1 kHz
// and is left out there; at 96 kHz its coefficients put -3 dB at 34.4 kHz.
TEST(SoundOptions, A1200LowPassAt96000) {
  auto m = std::make_unique<TMiniMOD>();
  m->SetSoundOptions(kA1200);
  EXPECT_FALSE(m->Paula.LowPass.Used);
  ASSERT_TRUE(m->SetFormat(96'000, true, true));
  const TModPaulaFilter& f = m->Paula.LowPass;
  ASSERT_TRUE(f.Used);
  auto gainDb = [&](double hz) {
    const std::complex<double> z = std::polar(1.0, -2 * kPi * hz / 96'000);
    return 20 * std::log10(std::abs((f.Feed0 + f.Feed1 * z) / (1.0 + f.Back1 * z)));
  };
  EXPECT_NEAR(gainDb(34'419), -3.01, 0.02);
  EXPECT_NEAR(gainDb(1'000), 0, 0.01);
}

// A 32-value sine loop played at 1,531 Hz (a step of 1.11 values a frame):
// the bare steps' images fold back into the band; band-limited steps and
// interpolation keep the tone and lower everything else by at least the
// stated amount.
TEST(SoundOptions, AliasesFallAgainstThePlainRoute) {
  constexpr double kValuesPerPeriod = 32;
  const Tone tone = SineTone(4, kValuesPerPeriod);
  constexpr std::uint32_t kStep = 72'800;
  const double frequency = kStep / 65'536.0 / kValuesPerPeriod;  // cycles per frame
  const Split plain = Measure(Render(tone, 44'100, kStep, kPlain), frequency);
  struct {
    const char* name;
    TModSoundOptions options;
    double minFallDb;
  } const cases[] = {
      {"band-limited steps", kA1200, 40},                                          // measured 44.8 dB
      {"linear", {TModInterpolation::kLinear, TModAmiga::kOff, 100, 65'536}, 30},  // 31.7 dB
      {"cubic", {TModInterpolation::kCubic, TModAmiga::kOff, 100, 65'536}, 32},    // 33.3 dB
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Split s = Measure(Render(tone, 44'100, kStep, c.options), frequency);
    EXPECT_NEAR(s.toneDb, plain.toneDb, 0.5);  // the same tone, at its pitch
    EXPECT_LT(s.restDb, plain.restDb - c.minFallDb) << "plain " << plain.restDb << " dB, now " << s.restDb << " dB";
  }
}

// Stereo width moves each side towards the middle and keeps their sum.
TEST(SoundOptions, StereoWidth) {
  const Tone tone = SineTone(400, 441.0 / 4);
  for (const int percent : {0, 20, 70}) {
    SCOPED_TRACE(percent);
    auto m = std::make_unique<TMiniMOD>();
    m->SetSoundOptions({TModInterpolation::kNone, TModAmiga::kOff, static_cast<std::uint8_t>(percent), 65'536});
    m->ChannelCount = 1;
    m->TickSamplesLeft = 1u << 30;
    TModChannel& ch = m->Channels[1];
    ch.Active = true;
    ch.Volume = 64;
    ch.Step = 65'536;
    ch.Sample.Data = tone.data.data();
    ch.Sample.Length = tone.loopLength;
    std::vector<std::uint8_t> block(m->BufferBytes);
    m->RenderBuffer(block);
    const std::int32_t left = m->MixLeft[25], right = m->MixRight[25];
    const std::int32_t value = tone.data[25];
    EXPECT_EQ(left, value * (2048 + 2048 * percent / 100));  // of 4096 on the left alone
    EXPECT_EQ(right, value * (2048 - 2048 * percent / 100));
  }
}

// Every vector route of the Amiga model gives the portable route's bytes: each
// filter chain, the stereo width and the cut, with the intro's smoothing too.
TEST(SoundOptions, AmigaRoutesGiveThePortableBytes) {
  if (SupportedVectorLevels().size() < 2) GTEST_SKIP() << "no vector route on this processor";
  const Tone tone = SineTone(7, 441.0 / 13);
  struct Case {
    const char* name;
    TModSoundOptions options;
    std::uint32_t rate;
    bool led, smoothing;
  };
  const Case cases[] = {
      {"listener", kModListenerSound, 44'100, false, false},
      {"a500 led", {TModInterpolation::kNone, TModAmiga::kA500, 70, 65'536}, 44'100, true, false},
      {"a1200 96 kHz", kA1200, 96'000, false, false},
      {"a1200 smoothing", kA1200, 22'050, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto render = [&] {
      auto m = std::make_unique<TMiniMOD>();
      EXPECT_TRUE(m->SetFormat(c.rate, true, true));
      m->SetSoundOptions(c.options);
      m->ChannelCount = 2;
      m->TickSamplesLeft = 1u << 30;
      m->LedFilter = c.led;
      m->FilterOn = c.smoothing;
      for (std::size_t v = 1; v <= 2; ++v) {  // one voice hard left, one on both sides
        TModChannel& ch = m->Channels[v];
        ch.Active = true;
        ch.Volume = 64;
        ch.Panning = v == 1 ? 0 : 160;
        ch.Step = v == 1 ? 23'117 : 71'003;
        ch.Sample.Data = tone.data.data();
        ch.Sample.Length = tone.loopLength;
        ch.Sample.LoopEnd = ch.Sample.LoopLength = tone.loopLength;
        ch.Sample.Looped = true;
      }
      std::vector<std::uint8_t> bytes, block(m->BufferBytes);
      for (int b = 0; b < 3; ++b) {
        m->RenderBuffer(block);
        bytes.insert(bytes.end(), block.begin(), block.end());
      }
      return bytes;
    };
    std::vector<std::uint8_t> portable;
    {
      const ScopedVectorLevel route(VectorLevel::kPortable);
      portable = render();
    }
    for (const VectorLevel level : SupportedVectorLevels()) {
      SCOPED_TRACE(VectorLevelName(level));
      const ScopedVectorLevel route(level);
      EXPECT_EQ(render(), portable);
    }
  }
}

}  // namespace
}  // namespace quelm::testing

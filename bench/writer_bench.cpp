// The dearest tick of the text fade-in, beside a copy of the whole frame
// buffer (what the presentation does every tick) as the memory baseline.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gfx/writer.h"
#include "scene/scene_state.h"

namespace {

using quelm::SceneState;

constexpr int kPageBytes = 13 * 81 + 1;

// Ink pixels written by fade-in call `n` (1-based) of a page: every drawn copy
// of a raster row counts its ink pixels once more.
long FadeInWrites(const SceneState& s, const std::vector<long>& ink, int n) {
  auto delay = [&](int i) { return i + 128 - (n - 1) > 0 ? i + 128 - (n - 1) : 0; };
  long writes = 0;
  for (int i = 0; i < quelm::kWriterHeight; ++i) {
    const int t = delay(i);
    if (t >= 127) continue;
    const int d = s.WriterDropTable[127 - t];
    int stretch = i + 1 < quelm::kWriterHeight ? s.WriterDropTable[127 - delay(i + 1)] - d : 0;
    if (stretch < 1) stretch = 0;
    if (d + i + stretch <= 278) writes += ink[i] * (stretch + 1);
  }
  return writes;
}

struct WorstFadeIn {
  std::unique_ptr<SceneState> s = quelm::MakeSceneState();
  decltype(SceneState::WriterRowDelay) delay{};
  int page = 0, call = 0;
  long writes = 0;

  WorstFadeIn() {
    quelm::Fill_Writer_Tables(*s);
    for (int p = 0; p < 5; ++p) {
      s->WriterCursor = p * kPageBytes;
      quelm::Intro_Writer(*s);
      std::vector<long> ink(quelm::kWriterHeight);
      for (int i = 0; i < quelm::kWriterHeight; ++i)
        for (int x = 0; x < quelm::kWriterWidth; ++x) ink[i] += s->WriterBitmap[i * quelm::kWriterWidth + x] != 0;
      for (int n = 1; n <= 387; ++n) {
        const long w = FadeInWrites(*s, ink, n);
        if (w > writes) writes = w, page = p, call = n;
      }
    }
    // The page and the countdowns as they stand before that call.
    s->WriterCursor = page * kPageBytes;
    quelm::Intro_Writer(*s);
    for (int i = 0; i < quelm::kWriterHeight; ++i) {
      const int t = i + 128 - (call - 1);
      delay[i] = t > 0 ? t : 0;
    }
    for (int y = 235; y < 533; ++y)
      for (int x = 0; x < quelm::kFrameWidth; ++x) s->Row(y)[4 * x] = 34;
  }
};

void BM_WriterFadeInWorstTick(benchmark::State& state) {
  static WorstFadeIn w;
  for (auto _ : state) {
    w.s->WriterRowDelay = w.delay;
    quelm::Display_Writer_Text_Fade_On(*w.s, quelm::BandOf(w.s->View()), w.s->ShadowWriter);
    benchmark::DoNotOptimize(w.s->Frame.data());
    benchmark::ClobberMemory();
  }
  state.counters["page"] = w.page + 1;
  state.counters["call"] = w.call;
  state.counters["ink_writes"] = static_cast<double>(w.writes);
}
BENCHMARK(BM_WriterFadeInWorstTick);

void BM_FrameCopyBaseline(benchmark::State& state) {
  static auto from = quelm::MakeSceneState();
  static std::vector<std::uint8_t> to(quelm::kFrameStride * quelm::kFrameHeight);
  for (auto _ : state) {
    std::memcpy(to.data(), from->Frame.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(to.size()));
}
BENCHMARK(BM_FrameCopyBaseline);

}  // namespace

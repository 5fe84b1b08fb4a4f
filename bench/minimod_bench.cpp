// Rendering 60 s of the four-channel fixture song at 44,100 Hz, 16-bit stereo,
// beside a baseline that only writes the same amount of output.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../tests/player/fixture_modules.h"
#include "engine/minimod.h"

namespace {

constexpr int kSeconds = 60;
constexpr int kBlocks = (kSeconds * quelm::kIntroSampleRate + quelm::kModBufferFrames - 1) / quelm::kModBufferFrames;

void BM_MinimodRender60s(benchmark::State& state) {
  const std::vector<std::uint8_t> image = quelm::testing::DemoSong().Build();
  auto player = std::make_unique<quelm::TMiniMOD>();
  if (!player->LoadModule(image)) {
    state.SkipWithError("fixture refused");
    return;
  }
  std::vector<std::uint8_t> block(player->BufferBytes);
  for (auto _ : state) {
    player->ResetReplay();
    for (int b = 0; b < kBlocks; ++b) {
      player->RenderBuffer(block);
      benchmark::DoNotOptimize(block.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBlocks * static_cast<std::int64_t>(block.size()));
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(kSeconds) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MinimodRender60s)->Unit(benchmark::kMillisecond);

// Baseline: filling the same 60 s of output blocks with a plain pattern.
void BM_Baseline_Fill60s(benchmark::State& state) {
  std::vector<std::uint8_t> block(quelm::kModBufferFrames * 4);
  std::uint8_t value = 0;
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) {
      std::memset(block.data(), value++, block.size());
      benchmark::DoNotOptimize(block.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBlocks * static_cast<std::int64_t>(block.size()));
}
BENCHMARK(BM_Baseline_Fill60s)->Unit(benchmark::kMillisecond);

// Loading the fixture song, for scale.
void BM_MinimodLoad(benchmark::State& state) {
  const std::vector<std::uint8_t> image = quelm::testing::DemoSong().Build();
  auto player = std::make_unique<quelm::TMiniMOD>();
  for (auto _ : state) benchmark::DoNotOptimize(player->LoadModule(image));
}
BENCHMARK(BM_MinimodLoad)->Unit(benchmark::kMicrosecond);

}  // namespace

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

// The timed part: the song from its start, kBlocks blocks of it, each pass.
void RenderSong(benchmark::State& state, quelm::TMiniMOD& player, std::vector<std::uint8_t>& block) {
  for (auto _ : state) {
    player.ResetReplay();
    for (int b = 0; b < kBlocks; ++b) {
      player.RenderBuffer(block);
      benchmark::DoNotOptimize(block.data());
    }
    benchmark::ClobberMemory();
  }
}

void BM_MinimodRender60s(benchmark::State& state) {
  const std::vector<std::uint8_t> image = quelm::testing::DemoSong().Build();
  auto player = std::make_unique<quelm::TMiniMOD>();
  if (!player->LoadModule(image)) {
    state.SkipWithError("fixture refused");
    return;
  }
  std::vector<std::uint8_t> block(player->BufferBytes);
  RenderSong(state, *player, block);
  state.SetBytesProcessed(state.iterations() * kBlocks * static_cast<std::int64_t>(block.size()));
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(kSeconds) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MinimodRender60s)->Unit(benchmark::kMillisecond);

// The same 60 s in each sound mode (sound_options.h), beside the plain one
// above: 0 plain, 1 linear, 2 cubic, 3 A500, 4 A1200 with the listener's
// stereo and gain (minimod's default).
void BM_MinimodRender60sSound(benchmark::State& state) {
  using quelm::TModAmiga;
  using quelm::TModInterpolation;
  constexpr quelm::TModSoundOptions kModes[] = {
      {},
      {TModInterpolation::kLinear, TModAmiga::kOff, 100, 65'536},
      {TModInterpolation::kCubic, TModAmiga::kOff, 100, 65'536},
      {TModInterpolation::kNone, TModAmiga::kA500, 100, 65'536},
      quelm::kModListenerSound,
  };
  constexpr const char* kNames[] = {"plain", "linear", "cubic", "a500", "a1200 listener"};
  const auto mode = static_cast<std::size_t>(state.range(0));
  const std::vector<std::uint8_t> image = quelm::testing::DemoSong().Build();
  auto player = std::make_unique<quelm::TMiniMOD>();
  if (!player->LoadModule(image)) {
    state.SkipWithError("fixture refused");
    return;
  }
  player->SetSoundOptions(kModes[mode]);
  std::vector<std::uint8_t> block(player->BufferBytes);
  RenderSong(state, *player, block);
  state.SetLabel(kNames[mode]);
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(kSeconds) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MinimodRender60sSound)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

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

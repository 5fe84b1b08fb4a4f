// Rendering 60 s of the four-channel fixture song at 44,100 Hz, 16-bit stereo,
// beside a baseline that only writes the same amount of output.
#include <benchmark/benchmark.h>
#include <minimod/minimod.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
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

// 60 s through the C library as `minimod render` takes them (raw 16-bit
// stereo, a call per batch of blocks): the default sound (the Amiga model,
// A1200, 20% stereo) and the plain one, on the caller's thread alone (the
// baseline, threads 0) and with a second thread finishing the blocks.
// Arguments: mode (0 default, 1 plain), threads, blocks per call.
void BM_LibraryRender60s(benchmark::State& state) {
  const bool plain = state.range(0) == 1;
  const int threads = static_cast<int>(state.range(1));
  const auto callFrames = static_cast<std::size_t>(state.range(2)) * quelm::kModBufferFrames;
  const std::vector<std::uint8_t> image = quelm::testing::DemoSong().Build();
  constexpr std::size_t kFrames = std::size_t{kSeconds} * quelm::kIntroSampleRate;
  std::vector<std::uint8_t> out(callFrames * 4);
  char why[128];
  minimod* m = minimod_open(image.data(), image.size(), static_cast<int>(quelm::kIntroSampleRate), why, sizeof why);
  if (m == nullptr) {
    state.SkipWithError(why);
    return;
  }
  minimod_set_param(m, MINIMOD_PARAM_REPEAT_COUNT, -1);
  if (plain) {
    minimod_set_param(m, MINIMOD_PARAM_INTERPOLATION, MINIMOD_INTERPOLATION_NONE);
    minimod_set_param(m, MINIMOD_PARAM_AMIGA_MODEL, MINIMOD_AMIGA_OFF);
    minimod_set_param(m, MINIMOD_PARAM_STEREO_SEPARATION, 100);
    minimod_set_param(m, MINIMOD_PARAM_GAIN_MILLIBEL, 0);
  }
  minimod_set_param(m, MINIMOD_PARAM_RENDER_THREADS, threads);
  for (auto _ : state) {
    minimod_seek_seconds(m, 0);
    for (std::size_t done = 0; done < kFrames;) {
      done += minimod_render_raw(m, out.data(), std::min(callFrames, kFrames - done));
      benchmark::DoNotOptimize(out.data());
    }
    benchmark::ClobberMemory();
  }
  minimod_close(m);
  state.SetLabel(std::string(plain ? "plain" : "default") + (threads != 0 ? ", 2 threads" : ", 1 thread"));
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(kSeconds) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibraryRender60s)->ArgsProduct({{0, 1}, {0, 1}, {4, 32}})->Unit(benchmark::kMillisecond)->UseRealTime();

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

// One main-scene tick's own drawing (backdrop, colour lines, nine letters, mirror)
// beside a plain clear of the same 3 MB frame buffer.
#include <benchmark/benchmark.h>

#include <cstring>

#include "gfx/logo.h"
#include "scene/scene_stages.h"

namespace {

std::unique_ptr<quelm::SceneState> MainScene() {
  auto s = quelm::MakeSceneState();
  quelm::ResetSceneVariables(*s);
  quelm::Calculate_GFX_Line(s->GfxLine);
  quelm::Depack_QLM_Logo(s->LogoImage);
  s->CurtainTick = quelm::kCurtainTicks;
  return s;
}

void BM_FrameClearBaseline(benchmark::State& state) {
  auto s = MainScene();
  for (auto _ : state) {
    std::memset(s->Frame.data(), 0, s->Frame.size());
    benchmark::DoNotOptimize(s->Frame.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s->Frame.size()));
}
BENCHMARK(BM_FrameClearBaseline);

// Argument: LogoShader (1 as at start-up; 0 shows the cost of the shading alone).
void BM_BackdropAndLetters(benchmark::State& state) {
  auto s = MainScene();
  s->LogoShader = state.range(0) != 0;
  for (auto _ : state) {
    quelm::Backdrop_And_Letters(*s);  // the swing advances: every letter position gets its turn
    benchmark::DoNotOptimize(s->Frame.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s->Frame.size()));
}
BENCHMARK(BM_BackdropAndLetters)->Arg(1)->Arg(0);

}  // namespace

// Rendering real modules in memory beside libopenmpt rendering the same ones
// as the peers are run (no interpolation, no ramping, 44,100 Hz 16-bit
// stereo): the mixing and replay alone, without start-up or file writing.
// The modules come from the shared folder (QUELM_MODULES_DIR overrides it);
// without it these cases are skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "../tests/player/peer_settings.h"
#include "engine/minimod.h"

namespace {

constexpr int kRate = 44'100;
constexpr int kSeconds = 60;
constexpr std::size_t kFrames = std::size_t{kRate} * kSeconds;
const char* const kModules[] = {"overture.mod", "soap_bubble.mod"};

std::vector<std::uint8_t> ReadModule(int which) {
  std::filesystem::path dir = std::filesystem::path(QUELM_SOURCE_DIR) / ".." / "shared" / "modules";
  if (const char* env = std::getenv("QUELM_MODULES_DIR"); env != nullptr) dir = env;
  std::ifstream in(dir / kModules[which], std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_MinimodRenderModule(benchmark::State& state) {
  const std::vector<std::uint8_t> image = ReadModule(static_cast<int>(state.range(0)));
  auto player = std::make_unique<quelm::TMiniMOD>();
  player->Replay = quelm::TModReplay::kProTracker;
  player->StrictLoad = false;
  if (image.empty() || !player->LoadModule(image)) {
    state.SkipWithError("module missing or refused");
    return;
  }
  state.SetLabel(kModules[state.range(0)]);
  std::vector<std::uint8_t> block(player->BufferBytes);
  for (auto _ : state) {
    player->ResetReplay();
    for (std::size_t done = 0; done < kFrames; done += quelm::kModBufferFrames) {
      player->RenderBuffer(block);
      benchmark::DoNotOptimize(block.data());
    }
  }
}
BENCHMARK(BM_MinimodRenderModule)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// Baseline: libopenmpt, the same module and length.
void BM_LibopenmptRenderModule(benchmark::State& state) {
  const std::vector<std::uint8_t> image = ReadModule(static_cast<int>(state.range(0)));
  if (image.empty()) {
    state.SkipWithError("module missing");
    return;
  }
  state.SetLabel(kModules[state.range(0)]);
  std::ostringstream log;
  openmpt::module mod(image, log);
  quelm::testing::UsePeerSettings(mod);
  mod.set_repeat_count(-1);  // as long as asked, like the render beside it
  std::vector<std::int16_t> block(2 * quelm::kModBufferFrames);
  for (auto _ : state) {
    mod.set_position_seconds(0);
    for (std::size_t done = 0; done < kFrames; done += quelm::kModBufferFrames) {
      mod.read_interleaved_stereo(kRate, quelm::kModBufferFrames, block.data());
      benchmark::DoNotOptimize(block.data());
    }
  }
}
BENCHMARK(BM_LibopenmptRenderModule)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

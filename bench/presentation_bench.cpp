// One tick's presentation (lock, row-by-row copy, unlock, keyed draw onto the
// back surface, cleared in the same pass) beside the plain 3 MB memcpy it is
// made of and beside the same with the clear as a pass of its own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/presentation.h"
#include "platform/surface.h"

namespace quelm {
namespace {

std::unique_ptr<FrameBuffer> PatternFrame() {
  auto frame = std::make_unique<FrameBuffer>();
  for (std::size_t i = 0; i < frame->size(); ++i) (*frame)[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 0 : i * 7);
  return frame;
}

void BM_Memcpy3MB(benchmark::State& state) {
  const auto frame = PatternFrame();
  std::vector<std::uint8_t> dst(frame->size());
  for (auto _ : state) {
    std::memcpy(dst.data(), frame->data(), frame->size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(frame->size()));
}
BENCHMARK(BM_Memcpy3MB);

void BM_PresentTick(benchmark::State& state) {
  const auto frame = PatternFrame();
  platform::Surface offscreen(kFrameWidth, kFrameHeight, static_cast<int>(state.range(0)));
  platform::Surface back(kFrameWidth, kFrameHeight);
  for (auto _ : state) {
    PresentFrame(*frame, offscreen, back);
    benchmark::DoNotOptimize(back.Row(0));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(frame->size()));
}
BENCHMARK(BM_PresentTick)->Arg(4096)->Arg(4096 + 256);

void BM_ClearThenPresentRows(benchmark::State& state) {
  const auto frame = PatternFrame();
  platform::Surface offscreen(kFrameWidth, kFrameHeight);
  platform::Surface back(kFrameWidth, kFrameHeight);
  for (auto _ : state) {
    back.Fill(0);
    const std::uint8_t* src = frame->data();
    for (int r = 0; r < kFrameHeight; ++r, src += kFrameStride)
      back.DrawKeyedRow(0, r, src, kFrameWidth, offscreen.Row(r));
    benchmark::DoNotOptimize(back.Row(0));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(frame->size()));
}
BENCHMARK(BM_ClearThenPresentRows);

}  // namespace
}  // namespace quelm

// Offline capture speed in frames per second, beside the plain headless run
// of the same ticks: the cost of the y4m conversion, the sound and the
// writing on top of the ticks themselves. 480 ticks: the black start, the
// curtain and two seconds of the main scene with its music.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "app/capture.h"
#include "app/capture_output.h"
#include "app/run.h"

namespace quelm {
namespace {

constexpr std::int64_t kTicks = 480;

Options TickOptions() {
  Options o;
  o.ticks = kTicks;
  return o;
}

void Report(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kTicks);  // items: frames
}

void BM_HeadlessRunBaseline(benchmark::State& state) {
  Options o = TickOptions();
  o.headless = true;
  for (auto _ : state) benchmark::DoNotOptimize(RunQuelm(o));
  Report(state);
}
BENCHMARK(BM_HeadlessRunBaseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The y4m stream made and thrown away: conversion and sound, no disk.
void BM_CaptureY4mStream(benchmark::State& state) {
  struct Discard final : CaptureOutput {
    bool Video(std::span<const std::uint8_t> b) override { return benchmark::DoNotOptimize(b.data()), true; }
    bool Audio(std::span<const std::uint8_t>) override { return true; }
    std::filesystem::path WavPath() const override { return {}; }
    bool Finish() override { return true; }
  };
  const Options o = TickOptions();
  platform::VirtualClock wall;
  for (auto _ : state) {
    Discard out;
    benchmark::DoNotOptimize(Capture(o, out, wall, nullptr));
  }
  Report(state);
}
BENCHMARK(BM_CaptureY4mStream)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// quelm --capture OUT.y4m as it is, files written (and removed afterwards).
void BM_CaptureY4mFile(benchmark::State& state) {
  Options o = TickOptions();
  const auto dir = std::filesystem::temp_directory_path() / "quelm_capture_bench";
  std::filesystem::create_directories(dir);
  o.capture = (dir / "bench.y4m").string();
  platform::VirtualClock wall;
  for (auto _ : state) benchmark::DoNotOptimize(RunCapture(o, wall, nullptr, ""));
  std::filesystem::remove_all(dir);
  Report(state);
}
BENCHMARK(BM_CaptureY4mFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace quelm

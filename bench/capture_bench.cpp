// Offline capture speed in frames per second, beside the plain headless run
// of the same ticks: the cost of the y4m conversion, the sound and the
// writing on top of the ticks themselves. 480 ticks: the black start, the
// curtain and two seconds of the main scene with its music.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/capture.h"
#include "app/capture_output.h"
#include "app/run.h"
#include "platform/y4m.h"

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

// One frame's conversion to y4m, beside a plain copy of the same picture (what
// the drawing thread pays to hand a frame over).
std::vector<std::uint8_t> TestPicture() {
  std::vector<std::uint8_t> picture(1024 * 768 * 4);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  return picture;
}

void BM_Y4mFrameCopyBaseline(benchmark::State& state) {
  const std::vector<std::uint8_t> picture = TestPicture();
  std::vector<std::uint8_t> copy(picture.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), picture.data(), picture.size());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_Y4mFrameCopyBaseline)->Unit(benchmark::kMicrosecond);

void BM_Y4mConvertFrame(benchmark::State& state) {
  const std::vector<std::uint8_t> picture = TestPicture();
  std::vector<std::uint8_t> frame;
  for (auto _ : state) {
    platform::BgrxToY4mFrame(picture.data(), 1024, 768, 1024 * 4, frame);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_Y4mConvertFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quelm

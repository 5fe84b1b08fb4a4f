// Fixture modules built in code: the tests' golden render, the benchmark, the
// peer comparison and the fuzzer's seed corpus all start from these.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mod_writer.h"
#include "engine/minimod.h"

namespace quelm::testing {

// Period of note index n (1..60, C-0 = 1, C-2 = 25) at finetune 0.
inline std::uint16_t Note(int n) {
  return static_cast<std::uint16_t>(TMiniMOD::NoteToPeriod(static_cast<std::uint32_t>(n), 0));
}

inline ModSample NoiseSample(std::uint32_t length, std::uint32_t seed, std::uint8_t volume) {
  ModSample s;
  s.length = length;
  s.volume = volume;
  s.data.resize(length);
  for (std::uint32_t i = 0; i < length; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const int decay = static_cast<int>(127 - (127 * i) / length);
    s.data[i] = static_cast<std::int8_t>(static_cast<int>((seed >> 24) & 0xFF) * decay / 256 - decay / 2);
  }
  return s;
}

inline ModSample SineSample(std::uint32_t length, std::uint32_t cycle, double amplitude, std::uint8_t volume) {
  ModSample s;
  s.length = length;
  s.volume = volume;
  s.data.resize(length);
  for (std::uint32_t i = 0; i < length; ++i)
    s.data[i] = static_cast<std::int8_t>(std::lround(amplitude * std::sin(6.283185307179586 * i / cycle)));
  return s;
}

// A four-channel song of four patterns that uses most effects: the fixture of
// the golden render and the benchmark.
inline ModWriter DemoSong() {
  ModWriter w(4, 4);
  w.title = "minimod demo";
  w.Sample(1) = SquareSample(64, 32, 90, 48);
  w.Sample(2) = SineSample(256, 64, 120, 64);
  w.Sample(2).finetune = 3;
  w.Sample(2).loopStart = 0;
  w.Sample(2).loopLength = 256;
  w.Sample(3) = NoiseSample(4000, 7, 64);
  w.Sample(4) = SineSample(128, 32, 100, 40);
  w.Sample(4).finetune = 14;
  w.Sample(4).loopStart = 64;
  w.Sample(4).loopLength = 64;
  w.orders = {0, 1, 2, 3, 1, 2};
  w.songLength = 6;
  w.restart = 1;

  const int bass[8] = {13, 13, 20, 18, 13, 15, 20, 22};
  const int lead[8] = {37, 39, 41, 44, 41, 39, 37, 32};
  for (int p = 0; p < 4; ++p) {
    for (int row = 0; row < 64; ++row) {
      const int step = (row / 8 + p) % 8;
      if (row % 4 == 0)
        w.Put(p, row, 1, Note(bass[step] + (p == 3 ? 12 : 0)), 2, row % 16 == 8 ? 3 : 0, row % 16 == 8 ? 0x10 : 0x37);
      if (row % 8 == 0) w.Put(p, row, 2, Note(25), 3, 0x9, static_cast<std::uint8_t>(p * 2));
      if (row % 8 == 4) w.Put(p, row, 2, Note(30), 3, 0xC, 40);
      if (row % 16 == 0) w.Put(p, row, 3, Note(lead[step]), 4, 0x4, 0x46);
      if (row % 16 == 4) w.Put(p, row, 3, 0, 0, 0x6, 0x01);
      if (row % 16 == 8) w.Put(p, row, 3, Note(lead[(step + 3) % 8]), 0, 0x3, 0x08);
      if (row % 16 == 12) w.Put(p, row, 3, 0, 0, 0xA, 0x02);
      if (row % 8 == 2) w.Put(p, row, 4, Note(lead[step] - 12), 1, 0x0, 0x47);
      if (row % 8 == 6) w.Put(p, row, 4, 0, 0, 0x7, 0x64);
    }
  }
  w.Put(0, 0, 4, Note(37), 1, 0xF, 0x05);   // speed 5
  w.Put(0, 1, 4, 0, 0, 0xF, 0x82);          // tempo 130
  w.Put(1, 16, 4, Note(44), 1, 0xE, 0x93);  // retrigger
  w.Put(1, 20, 4, Note(44), 1, 0xE, 0xC2);  // note cut
  w.Put(1, 24, 4, Note(46), 1, 0xE, 0xD2);  // note delay
  w.Put(1, 28, 4, 0, 0, 0xE, 0xE1);         // pattern delay
  w.Put(1, 30, 4, 0, 0, 0x8, 0xA4);         // surround
  w.Put(1, 31, 4, 0, 0, 0xE, 0x84);         // panning back
  w.Put(2, 32, 4, 0, 0, 0xE, 0x60);         // loop start
  w.Put(2, 36, 4, Note(49), 1, 0xE, 0x62);  // loop twice
  w.Put(2, 40, 4, 0, 0, 0xE, 0x01);         // filter on
  w.Put(2, 47, 4, 0, 0, 0xD, 0x00);         // break
  w.Put(3, 0, 4, 0, 0, 0xE, 0x00);          // filter off
  w.Put(3, 2, 1, 0, 0, 0x1, 0x02);          // slides
  w.Put(3, 6, 1, 0, 0, 0x2, 0x02);
  w.Put(3, 10, 1, 0, 0, 0xE, 0x13);
  w.Put(3, 11, 1, 0, 0, 0xE, 0x23);
  return w;
}

// One note at a time on channel 1 with plain effects only (set volume, speed
// and tempo): the fixture that is compared with a peer player. Each note
// sounds for six rows and is then silenced by C00 for ten.
struct PlainNote {
  int note;  // 13..48
  int sample;
};

inline ModWriter PlainSong() {
  ModWriter w(4, 2);
  w.Sample(1) = SquareSample(64, 32, 100, 64);
  w.Sample(2) = SquareSample(64, 32, 100, 50);
  w.Sample(2).finetune = 3;
  w.Sample(3) = SquareSample(64, 32, 100, 64);
  w.Sample(3).finetune = 11;  // -5
  const PlainNote notes[8] = {{25, 1}, {37, 1}, {13, 1}, {30, 2}, {44, 2}, {20, 3}, {41, 3}, {33, 1}};
  int at = 0;
  for (const PlainNote& n : notes) {
    const int pattern = at / 64;
    const int row = at % 64;
    w.Put(pattern, row, 1, Note(n.note), static_cast<std::uint8_t>(n.sample));
    w.Put(pattern, row + 6, 1, 0, 0, 0xC, 0x00);
    at += 16;
  }
  w.Put(0, 0, 2, 0, 0, 0xF, 0x04);   // speed 4
  w.Put(0, 32, 2, 0, 0, 0xF, 0x96);  // tempo 150
  w.Put(1, 0, 2, 0, 0, 0xF, 0x06);   // speed 6
  w.Put(1, 32, 2, 0, 0, 0xF, 0x7D);  // tempo 125
  return w;
}

// Small images that reach the loader's other paths: the seed corpus of the fuzzer.
inline std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SeedModules() {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
  seeds.emplace_back("demo.mod", DemoSong().Build());
  seeds.emplace_back("plain.mod", PlainSong().Build());

  ModWriter old(4, 1, "");
  old.Sample(1) = SquareSample(32, 16, 80);
  old.Put(0, 0, 1, Note(25), 1, 0x0, 0x47).Put(0, 4, 2, Note(30), 1, 0xE, 0x61);
  seeds.emplace_back("fifteen.mod", old.Build());

  ModWriter eight(8, 1, "8CHN");
  eight.Sample(1) = NoiseSample(512, 3, 64);
  for (int c = 1; c <= 8; ++c) eight.Put(0, c * 2, c, Note(20 + c), 1, 0x8, static_cast<std::uint8_t>(c * 16));
  seeds.emplace_back("eight.mod", eight.Build());

  ModWriter big(4, 1);
  big.Sample(1) = SineSample(70000, 97, 100, 64);
  big.Sample(1).loopStart = 66000;
  big.Sample(1).loopLength = 4000;
  big.Put(0, 0, 1, Note(13), 1).Put(0, 8, 1, 0, 0, 0x9, 0xFF).Put(0, 16, 2, Note(25), 1, 0xE, 0xEF);
  seeds.emplace_back("long_sample.mod", big.Build());
  return seeds;
}

}  // namespace quelm::testing

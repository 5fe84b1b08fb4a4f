// A small writer of ProTracker-family module images, so that test fixtures
// are built in code: 31-sample images with any signature, or the 15-sample
// form without one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quelm::testing {

struct ModSample {
  std::uint32_t length = 0;  // frames; stored as words, so keep it even
  std::uint8_t finetune = 0;
  std::uint8_t volume = 64;
  std::uint32_t loopStart = 0;    // frames (even)
  std::uint32_t loopLength = 0;   // frames (even); 2 or less means no loop
  std::vector<std::int8_t> data;  // padded with zeros to length
};

struct ModCell {
  std::uint16_t period = 0;  // 12-bit period as in the file; 0 for no note
  std::uint8_t sample = 0;
  std::uint8_t effect = 0;
  std::uint8_t param = 0;
};

struct ModWriter {
  std::string title;
  std::string signature = "M.K.";  // "" writes the 15-sample form
  int channels = 4;                // cells per row in the image
  std::uint8_t songLength = 1;
  std::uint8_t restart = 0;
  std::array<std::uint8_t, 128> orders{};
  std::vector<ModSample> samples = std::vector<ModSample>(31);
  std::vector<std::vector<ModCell>> patterns = {std::vector<ModCell>(64 * 4)};

  ModWriter() = default;
  ModWriter(int channelCount, int patternCount, std::string sig = "M.K.")
      : signature(std::move(sig)),
        channels(channelCount),
        samples(signature.empty() ? 15 : 31),
        patterns(static_cast<std::size_t>(patternCount),
                 std::vector<ModCell>(static_cast<std::size_t>(64 * channelCount))) {
    for (int p = 0; p < patternCount && p < 128; ++p)
      orders[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(p);
    songLength = static_cast<std::uint8_t>(patternCount);
  }

  // channel counts from 1
  ModCell& At(int pattern, int row, int channel) {
    return patterns[static_cast<std::size_t>(pattern)][static_cast<std::size_t>(row * channels + channel - 1)];
  }
  ModWriter& Put(int pattern, int row, int channel, std::uint16_t period, std::uint8_t sample, std::uint8_t effect = 0,
                 std::uint8_t param = 0) {
    At(pattern, row, channel) = ModCell{period, sample, effect, param};
    return *this;
  }
  ModSample& Sample(int number) { return samples[static_cast<std::size_t>(number - 1)]; }

  std::vector<std::uint8_t> Build() const {
    std::vector<std::uint8_t> out;
    auto word = [&](std::uint32_t frames) {
      out.push_back(static_cast<std::uint8_t>((frames / 2) >> 8));
      out.push_back(static_cast<std::uint8_t>(frames / 2));
    };
    for (std::size_t i = 0; i < 20; ++i) out.push_back(i < title.size() ? static_cast<std::uint8_t>(title[i]) : 0);
    for (const ModSample& s : samples) {
      out.insert(out.end(), 22, 0);
      word(s.length);
      out.push_back(s.finetune);
      out.push_back(s.volume);
      word(s.loopStart);
      word(s.loopLength);
    }
    out.push_back(songLength);
    out.push_back(restart);
    out.insert(out.end(), orders.begin(), orders.end());
    if (!signature.empty()) out.insert(out.end(), signature.begin(), signature.begin() + 4);
    for (const auto& pattern : patterns) {
      for (const ModCell& c : pattern) {
        out.push_back(static_cast<std::uint8_t>((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)));
        out.push_back(static_cast<std::uint8_t>(c.period));
        out.push_back(static_cast<std::uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
        out.push_back(c.param);
      }
    }
    for (const ModSample& s : samples) {
      for (std::uint32_t i = 0; i < s.length; ++i)
        out.push_back(static_cast<std::uint8_t>(i < s.data.size() ? s.data[i] : 0));
    }
    return out;
  }
};

// A looped square wave: period frames, half high and half low.
inline ModSample SquareSample(std::uint32_t length, std::uint32_t period, std::int8_t level, std::uint8_t volume = 64) {
  ModSample s;
  s.length = length;
  s.volume = volume;
  s.loopStart = 0;
  s.loopLength = length;
  s.data.resize(length);
  for (std::uint32_t i = 0; i < length; ++i)
    s.data[i] = (i % period) < period / 2 ? level : static_cast<std::int8_t>(-level);
  return s;
}

}  // namespace quelm::testing

// The mixer: renders 8192-frame blocks, running a replay tick every
// SamplesPerTick frames across block boundaries, resampling each channel
// without interpolation into a 32-bit accumulator and cutting the result to
// the output format. Integer arithmetic throughout; gains leave room for 32
// channels at full scale, so nothing is clipped.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "player/minimod.h"

namespace quelm {
namespace {

void PutLittle16(std::uint8_t* out, std::int32_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

// Bits 20..27 of an accumulator value, offset so that 128 is silence.
std::uint8_t To8Bit(std::int32_t value) { return static_cast<std::uint8_t>(((value >> 20) & 0xFF) ^ 0x80); }

}  // namespace

bool TMiniMOD::SetFormat(std::uint32_t sampleRate, bool stereo, bool bits16) {
  if (sampleRate < kModMinSampleRate || sampleRate > kModMaxSampleRate) return false;
  SampleRate = sampleRate;
  Stereo = stereo ? 1 : 0;
  Bits16 = bits16 ? 1 : 0;
  BufferBytes = kModBufferFrames * (stereo ? 2u : 1u) * (bits16 ? 2u : 1u);
  return true;
}

void TMiniMOD::RenderBuffer(std::span<std::uint8_t> block) {
  if (block.size() < BufferBytes) return;
  MixBuffer.fill(TMixFrame{});
  std::uint32_t done = 0;
  while (done < kModBufferFrames) {
    if (TickSamplesLeft == 0) ProcessTick();
    done += MixChunk(done, TickSamplesLeft);
  }
  if (FilterOn) RunFilter();
  ConvertBuffer(block);
}

std::uint32_t TMiniMOD::MixChunk(std::uint32_t start, std::uint32_t count) {
  if (start >= kModBufferFrames) return 0;
  const std::uint32_t n = std::min(count, kModBufferFrames - start);
  if (n > 0) {
    TickSamplesLeft -= n;
    for (int c = ChannelCount; c >= 1; --c) MixChannel(c, start, n);
  }
  return n;
}

void TMiniMOD::MixChannel(int channel, std::uint32_t start, std::uint32_t count) {
  TModChannel& ch = Channels[static_cast<std::size_t>(channel)];
  if (ch.Step == 0) {
    ch.Active = false;
    return;
  }
  if (!ch.Active) return;
  TModSample& s = ch.Sample;
  if (s.Data == nullptr) {
    ch.Active = false;
    return;
  }

  const std::int32_t volume = static_cast<std::int32_t>(ch.Volume);
  std::int32_t left;
  std::int32_t right;
  if (ch.Surround) {
    left = volume * 64;
    right = -left;
  } else {
    const std::int32_t p = static_cast<std::int32_t>(std::min<std::uint32_t>(ch.Panning * 64 / 256, 64));
    left = (64 - p) * volume;
    right = p * volume;
  }
  left /= ChannelCount;
  right /= ChannelCount;

  // 16.16 bounds in 64 bits: samples may be up to 131,070 frames long.
  std::uint64_t end = 0, loopStart = 0, loopEnd = 0, limit = 0;
  auto bounds = [&] {
    end = static_cast<std::uint64_t>(s.Length) << 16;
    loopStart = static_cast<std::uint64_t>(s.LoopStart) << 16;
    loopEnd = static_cast<std::uint64_t>(s.LoopEnd) << 16;
    limit = s.Looped ? loopEnd : end;
  };
  bounds();

  std::uint64_t pos = s.Position;
  TMixFrame* out = &MixBuffer[start];
  std::uint32_t remaining = count;
  while (remaining > 0) {
    // ProTracker profile: a sample number read without a note takes over
    // where the sounding sample reaches its loop's end (or its own end).
    if (ch.SwapSample != 0 && pos >= limit) {
      SwapToPendingSample(ch);
      if (!ch.Active) break;
      bounds();
      pos = s.Position;
      continue;
    }
    if (s.Looped && pos >= loopEnd) {
      const std::uint64_t loopLength = loopEnd - loopStart;
      // At low output rates a step can be longer than the loop: a run's own
      // last step past the loop's end is folded back whatever its size.
      const bool ranPast = pos - loopEnd <= ch.Step;
      pos -= loopLength;
      // A sample offset can put the position more than a loop beyond the
      // loop's end: fold it into the loop instead of running on from there.
      if (pos >= loopEnd && (pos < end || ranPast)) pos = loopStart + (pos - loopStart) % loopLength;
    }
    if (pos >= end) {
      ch.Active = false;
      break;
    }
    // Frames up to and including the one that lands exactly on the limit.
    const std::uint32_t k = static_cast<std::uint32_t>(std::min<std::uint64_t>((limit - pos) / ch.Step + 1, remaining));
    pos = MixRun(s.Data, k, left, right, pos, ch.Step, out);
    remaining -= k;
  }
  s.Position = pos;
}

std::uint64_t TMiniMOD::MixRun(const std::int32_t* data, std::uint32_t count, std::int32_t leftGain,
                               std::int32_t rightGain, std::uint64_t position, std::uint32_t step, TMixFrame*& out) {
  TMixFrame* o = out;
  auto frame = [&] {
    const std::int32_t s = data[position >> 16];
    o->Left += s * leftGain;
    o->Right += s * rightGain;
    ++o;
    position += step;
  };
  for (std::uint32_t i = count & 7; i != 0; --i) frame();
  for (std::uint32_t i = count >> 3; i != 0; --i) {
    frame();
    frame();
    frame();
    frame();
    frame();
    frame();
    frame();
    frame();
  }
  out = o;
  return position;
}

void TMiniMOD::RunFilter() {
  // Each value becomes half itself plus half the one before, carried across
  // blocks; a gentle smoothing, not the Amiga's LED filter. Run from the end
  // backwards, each frame still finds its predecessor unfiltered, so the
  // frames do not wait on each other and the loop runs many at a time.
  const std::int32_t carryLeft = FilterLeft;
  const std::int32_t carryRight = FilterRight;
  FilterLeft = MixBuffer.back().Left / 2;
  FilterRight = MixBuffer.back().Right / 2;
  for (std::size_t i = MixBuffer.size() - 1; i > 0; --i) {
    MixBuffer[i].Left = MixBuffer[i].Left / 2 + MixBuffer[i - 1].Left / 2;
    MixBuffer[i].Right = MixBuffer[i].Right / 2 + MixBuffer[i - 1].Right / 2;
  }
  MixBuffer[0].Left = MixBuffer[0].Left / 2 + carryLeft;
  MixBuffer[0].Right = MixBuffer[0].Right / 2 + carryRight;
}

void TMiniMOD::ConvertBuffer(std::span<std::uint8_t> block) const {
  std::uint8_t* out = block.data();
  if (Stereo != 0 && Bits16 != 0 && std::endian::native == std::endian::little) {
    // The host's own 16-bit words are the file's: the samples go into a
    // plain array first, a loop the compiler runs many frames at a time.
    std::array<std::int16_t, 2 * kModBufferFrames> words;
    for (std::size_t i = 0; i < MixBuffer.size(); ++i) {
      words[2 * i] = static_cast<std::int16_t>(MixBuffer[i].Left >> 12);
      words[2 * i + 1] = static_cast<std::int16_t>(MixBuffer[i].Right >> 12);
    }
    std::memcpy(out, words.data(), sizeof words);
  } else if (Stereo != 0 && Bits16 != 0) {
    for (const TMixFrame& f : MixBuffer) {
      PutLittle16(out, f.Left >> 12);
      PutLittle16(out + 2, f.Right >> 12);
      out += 4;
    }
  } else if (Stereo != 0) {
    for (const TMixFrame& f : MixBuffer) {
      out[0] = To8Bit(f.Left);
      out[1] = To8Bit(f.Right);
      out += 2;
    }
  } else if (Bits16 != 0) {
    for (const TMixFrame& f : MixBuffer) {
      PutLittle16(out, ((f.Left + f.Right) / 2) >> 12);
      out += 2;
    }
  } else {
    for (const TMixFrame& f : MixBuffer) *out++ = To8Bit((f.Left + f.Right) / 2);
  }
}

}  // namespace quelm

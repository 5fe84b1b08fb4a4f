// The mixer: renders 8192-frame blocks, running a replay tick every
// SamplesPerTick frames across block boundaries, resampling each channel
// without interpolation into a 32-bit accumulator and cutting the result to
// the output format. Integer arithmetic throughout; each channel's gain is
// divided by the song's channel count, so that all channels at full volume
// together reach full scale and nothing is clipped.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUELM_MIX_AVX2 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define QUELM_MIX_WASM 1
#endif

#include "base/cpu_features.h"
#include "engine/minimod.h"

namespace quelm {
namespace {

void PutLittle16(std::uint8_t* out, std::int32_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

// Bits 20..27 of an accumulator value, offset so that 128 is silence.
std::uint8_t To8Bit(std::int32_t value) { return static_cast<std::uint8_t>(((value >> 20) & 0xFF) ^ 0x80); }

// The plain mixing loops: frame i reads base[(fraction + i * step) >> 16],
// which never overflows for the spans MixRun hands over.
void MixSpanOneSide(const std::int32_t* __restrict base, std::uint32_t fraction, std::uint32_t step,
                    std::uint32_t count, std::int32_t gain, std::int32_t* __restrict out) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto at = static_cast<std::int32_t>((fraction + i * step) >> 16);
    out[i] += base[at] * gain;
  }
}

void MixSpanBoth(const std::int32_t* __restrict base, std::uint32_t fraction, std::uint32_t step, std::uint32_t count,
                 std::int32_t leftGain, std::int32_t rightGain, std::int32_t* __restrict left,
                 std::int32_t* __restrict right) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::int32_t s = base[static_cast<std::int32_t>((fraction + i * step) >> 16)];
    left[i] += s * leftGain;
    right[i] += s * rightGain;
  }
}

#ifdef QUELM_MIX_AVX2
// A step of at most one value per frame (every note at the usual output
// rates) reads any eight frames in a row from eight values in a row: one
// load and one shuffle take the place of eight reads. The load may reach
// up to seven values past the last one the frames need.
template <bool kBoth>
[[gnu::target("avx2")]] void MixSpanNarrowAvx2(const std::int32_t* base, std::uint32_t fraction, std::uint32_t step,
                                               std::uint32_t count, std::int32_t gain0, std::int32_t gain1,
                                               std::int32_t* out0, std::int32_t* out1) {
  const __m256i laneSteps =
      _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(static_cast<int>(step)));
  const __m256i g0 = _mm256_set1_epi32(gain0);
  const __m256i g1 = _mm256_set1_epi32(gain1);
  std::uint32_t offset = fraction;
  std::uint32_t i = 0;
  for (; i + 8 <= count; i += 8, offset += 8 * step) {
    const __m256i lanes = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(offset & 0xFFFF)), laneSteps);
    const __m256i row = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + (offset >> 16)));
    const __m256i values = _mm256_permutevar8x32_epi32(row, _mm256_srli_epi32(lanes, 16));
    auto* at0 = reinterpret_cast<__m256i*>(out0 + i);
    _mm256_storeu_si256(at0, _mm256_add_epi32(_mm256_loadu_si256(at0), _mm256_mullo_epi32(values, g0)));
    if constexpr (kBoth) {
      auto* at1 = reinterpret_cast<__m256i*>(out1 + i);
      _mm256_storeu_si256(at1, _mm256_add_epi32(_mm256_loadu_si256(at1), _mm256_mullo_epi32(values, g1)));
    }
  }
  for (; i < count; ++i, offset += step) {
    const std::int32_t s = base[offset >> 16];
    out0[i] += s * gain0;
    if constexpr (kBoth) out1[i] += s * gain1;
  }
}

bool HasAvx2() { return CpuHasAvx2(); }
#endif

#ifdef QUELM_MIX_WASM
// The same four frames at a time in 128-bit lanes: four frames of a step of
// at most one value per frame read four values in a row, picked by a byte
// shuffle (the compiler makes no such gather of itself: per frame it reads
// one value and inserts it into a lane). The load may reach up to three
// values past the last one the frames need.
template <bool kBoth>
void MixSpanNarrowWasm(const std::int32_t* base, std::uint32_t fraction, std::uint32_t step, std::uint32_t count,
                       std::int32_t gain0, std::int32_t gain1, std::int32_t* out0, std::int32_t* out1) {
  const v128_t laneSteps = wasm_i32x4_mul(wasm_i32x4_make(0, 1, 2, 3), wasm_i32x4_splat(static_cast<int>(step)));
  const v128_t g0 = wasm_i32x4_splat(gain0);
  const v128_t g1 = wasm_i32x4_splat(gain1);
  // Value k of the row is bytes 4k .. 4k + 3.
  const v128_t byteOfValue = wasm_i32x4_splat(0x04040404);
  const v128_t byteInValue = wasm_i32x4_splat(0x03020100);
  std::uint32_t offset = fraction;
  std::uint32_t i = 0;
  for (; i + 4 <= count; i += 4, offset += 4 * step) {
    const v128_t lanes = wasm_i32x4_add(wasm_i32x4_splat(static_cast<int>(offset & 0xFFFF)), laneSteps);
    const v128_t bytes = wasm_i32x4_add(wasm_i32x4_mul(wasm_u32x4_shr(lanes, 16), byteOfValue), byteInValue);
    const v128_t values = wasm_i8x16_swizzle(wasm_v128_load(base + (offset >> 16)), bytes);
    wasm_v128_store(out0 + i, wasm_i32x4_add(wasm_v128_load(out0 + i), wasm_i32x4_mul(values, g0)));
    if constexpr (kBoth)
      wasm_v128_store(out1 + i, wasm_i32x4_add(wasm_v128_load(out1 + i), wasm_i32x4_mul(values, g1)));
  }
  for (; i < count; ++i, offset += step) {
    const std::int32_t s = base[offset >> 16];
    out0[i] += s * gain0;
    if constexpr (kBoth) out1[i] += s * gain1;
  }
}
#endif

}  // namespace

bool TMiniMOD::SetFormat(std::uint32_t sampleRate, bool stereo, bool bits16) {
  if (sampleRate < kModMinSampleRate || sampleRate > kModMaxSampleRate) return false;
  SampleRate = sampleRate;
  Stereo = stereo ? 1 : 0;
  Bits16 = bits16 ? 1 : 0;
  BufferBytes = kModBufferFrames * (stereo ? 2u : 1u) * (bits16 ? 2u : 1u);
  PreparePaula();
  return true;
}

void TMiniMOD::SetSoundOptions(const TModSoundOptions& options) {
  SoundOptions = options;
  SoundOptions.StereoPercent = std::min<std::uint8_t>(options.StereoPercent, 100);
  OutputGain = options.Gain;
  PreparePaula();
}

void TMiniMOD::RenderBuffer(std::span<std::uint8_t> block) {
  if (block.size() < BufferBytes) return;
  MixBlock();
  FinishBlock(block);
}

std::int32_t* TMiniMOD::MixSide(std::size_t side) {
  if (MixSet == 0) return side == 0 ? MixLeft.data() : MixRight.data();
  return side == 0 ? SecondSet->MixLeft.data() : SecondSet->MixRight.data();
}

void TMiniMOD::MixBlock(std::vector<TModPlainRun>* runs, std::vector<TModStepEvent>* events) {
  PlainRuns = runs;
  StepEvents = events;
  BlockStepValues = 0;
  if (events != nullptr) events->clear();
  if (runs != nullptr) {
    runs->clear();
  } else {
    std::fill_n(MixSide(0), kModBufferFrames, 0);
    std::fill_n(MixSide(1), kModBufferFrames, 0);
  }
  std::uint32_t done = 0;
  while (done < kModBufferFrames) {
    if (TickSamplesLeft == 0) ProcessTick();
    done += MixChunk(done, TickSamplesLeft);
  }
  StepEvents = nullptr;
}

bool TMiniMOD::FinishesAlone() const {
  // The intro's smoothing carries its state from block to block on the mix's side.
  return !FilterOn && Stereo != 0 && Bits16 != 0 && std::endian::native == std::endian::little;
}

TModBlockJob TMiniMOD::BlockJob(std::uint8_t* out) {
  TModBlockJob job;
  job.Mix = {MixSide(0), MixSide(1)};
  job.Out = out;
  if (SoundOptions.Amiga != TModAmiga::kOff) {
    job.Lanes = MixLanes();
    job.PlainRuns = PlainRuns;
    job.Paula = &Paula;
  }
  job.Led = LedFilter;
  job.Smooth = FilterOn;
  job.ScaleGain = OutputGain != kModUnityGain || !SoundOptions.Plain();
  job.StereoPercent = SoundOptions.StereoPercent;
  job.Gain = OutputGain;
  return job;
}

void TMiniMOD::FinishBlock(std::span<std::uint8_t> block) {
  if (PlainRuns != nullptr) {
    MakePlainMix(BlockJob(nullptr));
    PlainRuns = nullptr;
  }
  if (SoundOptions.Amiga != TModAmiga::kOff) {
    if (FinishesAlone()) {
      // The block's end writes the file's 16-bit words itself: one pass less.
      FinishPaulaBlock(block.data());
      return;
    }
    FinishPaulaBlock();
  }
  if (FilterOn) RunFilter();
  // Interpolation and the Amiga model can overshoot full scale: cut there.
  const bool paulaCut = SoundOptions.Amiga != TModAmiga::kOff && !FilterOn;  // FinishPaulaBlock took the gain
  if (!paulaCut && (OutputGain != kModUnityGain || !SoundOptions.Plain())) ApplyGain();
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
  const bool paula = SoundOptions.Amiga != TModAmiga::kOff;
  if (ch.Step == 0) ch.Active = false;
  TModSample& s = ch.Sample;
  if (s.Data == nullptr) ch.Active = false;
  if (!ch.Active) {
    if (paula) PaulaSilence(channel, start);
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
  if (SoundOptions.StereoPercent != 100 && !paula) {
    // Narrowed towards the middle; the sum of the sides stays. (The Amiga
    // model narrows its finished sides instead: a channel on one side then
    // costs one side's work.)
    const std::int32_t mid = (left + right) / 2;
    left = mid + (left - mid) * SoundOptions.StereoPercent / 100;
    right = mid + (right - mid) * SoundOptions.StereoPercent / 100;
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
  std::int32_t* outLeft = MixSide(0) + start;
  std::int32_t* outRight = MixSide(1) + start;
  std::uint32_t remaining = count;
  while (remaining > 0) {
    // ProTracker profile: a sample number read without a note takes over
    // where the sounding sample reaches its loop's end (or its own end).
    if (ch.SwapSample != 0 && pos >= limit) {
      SwapToPendingSample(ch);
      if (!ch.Active) {
        if (paula) PaulaSilence(channel, start + count - remaining);
        break;
      }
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
      if (paula) PaulaSilence(channel, start + count - remaining);
      break;
    }
    // Frames up to and including the one that lands exactly on the limit.
    const std::uint32_t k = static_cast<std::uint32_t>(std::min<std::uint64_t>((limit - pos) / ch.Step + 1, remaining));
    if (paula)
      pos = MixRunPaula(channel, start + count - remaining, s.LoopEnd, s.Looped ? s.LoopEnd - s.LoopStart : 0, s.Data,
                        k, left, right, pos, ch.Step, outLeft, outRight);
    else if (SoundOptions.Interpolation != TModInterpolation::kNone)
      pos = MixRunInterpolated(s.Data, k, left, right, pos, ch.Step, outLeft, outRight);
    else
      pos = MixRun(s.Data, k, left, right, pos, ch.Step, outLeft, outRight);
    outLeft += k;
    outRight += k;
    remaining -= k;
  }
  s.Position = pos;
}

std::uint64_t TMiniMOD::MixRun(const std::int32_t* data, std::uint32_t count, std::int32_t leftGain,
                               std::int32_t rightGain, std::uint64_t position, std::uint32_t step, std::int32_t* left,
                               std::int32_t* right) {
  // Offsets from the run's first value are kept in 32 bits, where the
  // processor reads eight of them at once; a span ends before they overflow
  // (only steps of thousands of values per frame, at tiny output rates, make
  // more than one).
  const std::uint32_t spanFrames = std::max<std::uint32_t>(1, (0xFFFF'FFFFu - 0xFFFFu) / step);
  // A side with no gain is left alone: adding nothing changes nothing.
  const bool oneSide = leftGain == 0 || rightGain == 0;
  const std::int32_t gain = leftGain != 0 ? leftGain : rightGain;
  std::int32_t* side = leftGain != 0 ? left : right;
#ifdef QUELM_MIX_AVX2
  const bool narrow = step <= 0x10000 && HasAvx2();
#elif defined(QUELM_MIX_WASM)
  const bool narrow = step <= 0x10000 && CpuHasWasmSimd128();
#else
  constexpr bool narrow = false;
#endif
  while (count > 0) {
    const std::uint32_t n = std::min(count, spanFrames);
    const std::int32_t* base = data + (position >> 16);
    const auto fraction = static_cast<std::uint32_t>(position & 0xFFFF);
    if (gain == 0) {
      // Silent: the position only moves on.
    } else if (narrow) {
#ifdef QUELM_MIX_AVX2
      if (oneSide)
        MixSpanNarrowAvx2<false>(base, fraction, step, n, gain, 0, side, nullptr);
      else
        MixSpanNarrowAvx2<true>(base, fraction, step, n, leftGain, rightGain, left, right);
#elif defined(QUELM_MIX_WASM)
      if (oneSide)
        MixSpanNarrowWasm<false>(base, fraction, step, n, gain, 0, side, nullptr);
      else
        MixSpanNarrowWasm<true>(base, fraction, step, n, leftGain, rightGain, left, right);
#endif
    } else if (oneSide) {
      MixSpanOneSide(base, fraction, step, n, gain, side);
    } else {
      MixSpanBoth(base, fraction, step, n, leftGain, rightGain, left, right);
    }
    position += static_cast<std::uint64_t>(step) * n;
    left += n;
    right += n;
    side += n;
    count -= n;
  }
  return position;
}

namespace {

// One side of a block's accumulators.
using TSide = std::span<std::int32_t, kModBufferFrames>;
TSide Side(std::int32_t* values) { return TSide(values, kModBufferFrames); }

}  // namespace

void TMiniMOD::RunFilter() {
  // Each value becomes half itself plus half the one before, carried across
  // blocks; a gentle smoothing, not the Amiga's LED filter. Run from the end
  // backwards, each frame still finds its predecessor unfiltered, so the
  // frames do not wait on each other and the loop runs many at a time.
  auto smooth = [](TSide side, std::int32_t& carry) {
    const std::int32_t before = carry;
    carry = side.back() / 2;
    for (std::size_t i = side.size() - 1; i > 0; --i) side[i] = side[i] / 2 + side[i - 1] / 2;
    side[0] = side[0] / 2 + before;
  };
  smooth(Side(MixSide(0)), FilterLeft);
  smooth(Side(MixSide(1)), FilterRight);
}

namespace {

void ScaleSides(TSide left, TSide right, std::int32_t outputGain) {
  // Full scale of the cut: 16-bit output keeps bits 12..27, 8-bit 20..27.
  constexpr std::int64_t kTop = (std::int64_t{1} << 27) - 1;
  const std::int64_t gain = outputGain;
  for (TSide side : {left, right})
    for (std::int32_t& v : side) v = static_cast<std::int32_t>(std::clamp((v * gain) >> 16, -kTop - 1, kTop));
}

void ConvertSides(TSide left, TSide right, bool stereo, bool bits16, std::uint8_t* out) {
  const std::size_t frames = left.size();
  if (stereo && bits16 && std::endian::native == std::endian::little) {
    // The host's own 32-bit words are the file's frames: bits 12..27 of the
    // left value low, of the right one high, by masks rather than by
    // shuffling 16-bit halves, straight into the output.
    for (std::size_t i = 0; i < frames; ++i) {
      const std::uint32_t frame = (static_cast<std::uint32_t>(left[i]) >> 12 & 0xFFFFu) |
                                  (static_cast<std::uint32_t>(right[i]) << 4 & 0xFFFF0000u);
      std::memcpy(out + 4 * i, &frame, sizeof frame);
    }
  } else if (stereo && bits16) {
    for (std::size_t i = 0; i < frames; ++i, out += 4) {
      PutLittle16(out, left[i] >> 12);
      PutLittle16(out + 2, right[i] >> 12);
    }
  } else if (stereo) {
    for (std::size_t i = 0; i < frames; ++i, out += 2) {
      out[0] = To8Bit(left[i]);
      out[1] = To8Bit(right[i]);
    }
  } else if (bits16) {
    for (std::size_t i = 0; i < frames; ++i, out += 2) PutLittle16(out, ((left[i] + right[i]) / 2) >> 12);
  } else {
    for (std::size_t i = 0; i < frames; ++i) *out++ = To8Bit((left[i] + right[i]) / 2);
  }
}

}  // namespace

void TMiniMOD::ApplyGain() { ScaleSides(Side(MixSide(0)), Side(MixSide(1)), OutputGain); }

void TMiniMOD::ConvertBuffer(std::span<std::uint8_t> block) {
  ConvertSides(Side(MixSide(0)), Side(MixSide(1)), Stereo != 0, Bits16 != 0, block.data());
}

void TMiniMOD::MakePlainMix(const TModBlockJob& job) {
  std::fill_n(job.Mix[0], kModBufferFrames, 0);
  std::fill_n(job.Mix[1], kModBufferFrames, 0);
  for (const TModPlainRun& r : *job.PlainRuns)
    MixRun(r.Data, r.Count, r.LeftGain, r.RightGain, r.Position, r.Step, job.Mix[0] + r.Frame, job.Mix[1] + r.Frame);
}

void FinishModBlock(const TModBlockJob& job) {
  if (job.HandTo != nullptr) std::memcpy(job.HandTo, job.HandFrom.data(), job.HandFrom.size());
  if (job.Steps != nullptr) RunModStepWork(*job.Steps);
  if (job.PlainRuns != nullptr) TMiniMOD::MakePlainMix(job);
  if (job.Paula != nullptr) {
    EndPaulaBlock(job);
    return;
  }
  if (job.ScaleGain) ScaleSides(Side(job.Mix[0]), Side(job.Mix[1]), job.Gain);
  ConvertSides(Side(job.Mix[0]), Side(job.Mix[1]), true, true, job.Out);
}

}  // namespace quelm

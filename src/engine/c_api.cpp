// The C interface over TMiniMOD (include/minimod/minimod.h). A handle keeps a
// copy of the image so that a seek or a change of the replay rules starts
// from a freshly loaded engine: the replay's reset alone leaves voices
// sounding, and an exact seek must give what an uninterrupted render gives.
// The song's end, its repeats and the position come from the engine's
// timeline (song_timeline.h), as the minimod program's do; the engine itself
// renders on without end. A handle starts with the listener's sound, the
// program's defaults, so both write the same bytes for the same options.
#include <minimod/minimod.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/block_finisher.h"
#include "engine/latin1.h"
#include "engine/minimod.h"
#include "engine/song_timeline.h"
#include "engine/sound_options.h"

namespace {

using quelm::Latin1ToUtf8;
using quelm::TMiniMOD;
using quelm::TModAmiga;
using quelm::TModInterpolation;
using quelm::TModReplay;
using quelm::TModTimeline;

constexpr std::uint64_t kLongestSongSeconds = 3600;

using quelm::kModReplayNames;
using quelm::TModReplayName;

void PutError(char* error, std::size_t size, std::string_view text) {
  if (error == nullptr || size == 0) return;
  const std::size_t n = std::min(size - 1, text.size());
  std::memcpy(error, text.data(), n);
  error[n] = '\0';
}

static_assert(MINIMOD_UNITY_GAIN_FACTOR == quelm::kModUnityGain);

// The same decibel -> 16.16 rule as minimod's --gain (millibel / 100 dB).
std::int32_t GainFactor(int millibel) {
  return static_cast<std::int32_t>(std::lround(quelm::kModUnityGain * std::pow(10.0, millibel / 2000.0)));
}

// The millibels a gain factor stands for, to the nearest one.
int GainMillibel(std::int32_t factor) {
  return static_cast<int>(std::lround(2000 * std::log10(static_cast<double>(factor) / quelm::kModUnityGain)));
}

int InterpolationValue(TModInterpolation i) {
  switch (i) {
    case TModInterpolation::kNone:
      return MINIMOD_INTERPOLATION_NONE;
    case TModInterpolation::kLinear:
      return MINIMOD_INTERPOLATION_LINEAR;
    case TModInterpolation::kCubic:
      return MINIMOD_INTERPOLATION_CUBIC;
  }
  return MINIMOD_INTERPOLATION_NONE;
}

int AmigaValue(TModAmiga a) {
  switch (a) {
    case TModAmiga::kOff:
      return MINIMOD_AMIGA_OFF;
    case TModAmiga::kA500:
      return MINIMOD_AMIGA_A500;
    case TModAmiga::kA1200:
      return MINIMOD_AMIGA_A1200;
  }
  return MINIMOD_AMIGA_OFF;
}

}  // namespace

struct minimod {
  std::vector<std::uint8_t> image;
  std::uint32_t rate = 0;
  bool strict = false;
  bool stereo = true;
  bool bits16 = true;
  TModReplay replay = TModReplay::kAuto;  // minimod's default too
  quelm::TModSoundOptions sound = quelm::kModListenerSound;
  int gainMillibel = GainMillibel(quelm::kModListenerSound.Gain);
  int repeatCount = 0;
  std::uint8_t startOrder = 0;
  int renderThreads = 0;  // MINIMOD_PARAM_RENDER_THREADS

  std::unique_ptr<TMiniMOD> engine;
  // Finishes whole blocks beside the mixing once a render asks for it; lives
  // as long as the handle (and ends before the engine does).
  std::unique_ptr<quelm::TModFinisher> finisher;
  std::vector<std::uint8_t> block;  // the engine's last block
  std::vector<std::uint8_t> spare;  // the block after, while `block` is still to be handed out
  std::uint32_t blockUsed = quelm::kModBufferFrames;
  std::uint64_t played = 0;  // frames handed out since the start order
  TModTimeline pass;         // one pass from the start order

  std::string title, format, tracker, signature;
  std::vector<std::string> sampleNames;
  std::vector<std::string> warnings;

  minimod() = default;
  minimod(const minimod&) = delete;
  minimod& operator=(const minimod&) = delete;
  ~minimod() { Settle(); }  // the finisher may still be writing into `block`

  // A freshly loaded engine at the start order; false when the image is
  // refused or the order is not in the song (then `why` says so).
  bool Restart(std::string* why) {
    Settle();
    auto fresh = std::make_unique<TMiniMOD>();
    if (!fresh->SetFormat(rate, stereo, bits16)) {
      if (why)
        *why = "sample rate outside " + std::to_string(quelm::kModMinSampleRate) + ".." +
               std::to_string(quelm::kModMaxSampleRate) + " Hz";
      return false;
    }
    fresh->Replay = replay;
    fresh->StrictLoad = strict;
    fresh->SetSoundOptions(sound);
    if (!fresh->LoadModule(image)) {
      if (why) *why = fresh->DescribeRefusal();
      return false;
    }
    if (!fresh->StartAt(startOrder)) {
      if (why) *why = "start order outside the song";
      return false;
    }
    engine = std::move(fresh);
    block.resize(engine->BufferBytes);
    spare.resize(engine->BufferBytes);
    blockUsed = quelm::kModBufferFrames;
    played = 0;
    return true;
  }

  TModTimeline MeasurePass() const {
    return quelm::SongTimeline(image, rate, std::uint64_t{rate} * kLongestSongSeconds, replay, strict, startOrder);
  }

  // Frames the song lasts with its repeats; max for no end (or more than that).
  std::uint64_t TotalFrames() const {
    constexpr std::uint64_t kEndless = std::numeric_limits<std::uint64_t>::max();
    if (repeatCount < 0) return kEndless;
    const std::uint64_t again = pass.Complete ? pass.EndFrame - pass.LoopFrame : 0;
    if (again != 0 && static_cast<std::uint64_t>(repeatCount) > (kEndless - pass.EndFrame) / again) return kEndless;
    return quelm::PlayFrames(pass, static_cast<std::uint32_t>(repeatCount) + 1);
  }

  // The frame of the first pass that sounds at output frame `at`.
  std::uint64_t SongFrame(std::uint64_t at) const {
    if (at < pass.EndFrame || pass.EndFrame == pass.LoopFrame) return std::min(at, pass.EndFrame);
    return pass.LoopFrame + (at - pass.EndFrame) % (pass.EndFrame - pass.LoopFrame);
  }

  std::uint32_t FrameBytes() const { return (stereo ? 2u : 1u) * (bits16 ? 2u : 1u); }

  // The finisher for a render of `blocks` whole blocks, made on first use;
  // null when the handle renders on one thread (or cannot start a second).
  quelm::TModFinisher* Finisher(std::uint64_t blocks) {
    if (renderThreads == 0 || blocks < 2 || !quelm::kModFinisherThread) return nullptr;
    if (finisher == nullptr) {
      try {
        finisher = std::make_unique<quelm::TModFinisher>();
      } catch (...) {
        return nullptr;  // no thread to be had: the blocks are finished here
      }
    }
    return finisher.get();
  }

  // The engine and `block` are the caller's again: a block RenderBlocks left
  // finishing is done.
  void Settle() {
    if (engine != nullptr && finisher != nullptr) engine->SettleRender(finisher.get());
  }

  // Frames as 16-bit stereo values (`values`) or as the output format's bytes (`bytes`).
  std::size_t Render(std::int16_t* values, std::uint8_t* bytes, std::size_t count) {
    const std::uint64_t total = TotalFrames();
    std::size_t done = 0;
    constexpr std::uint64_t kBlock = quelm::kModBufferFrames;
    while (done < count && played < total) {
      const std::size_t frameBytes = FrameBytes();
      // Whole blocks go straight into the caller's buffer: no copy. A call
      // that asks for two or more and ends with them, where the song goes on,
      // has one block more rendered into `block`, whatever the threads (so
      // that the bytes and the point where new settings take effect do not
      // depend on them): with two, its finishing is left under way, and the
      // next call mixes its own first block meanwhile, then hands that one
      // out first.
      const bool inHand = blockUsed == 0;  // a block rendered ahead, none of it handed out
      const std::uint64_t whole = std::min<std::uint64_t>(count - done, total - played) / kBlock;
      const bool wholeBlocks = bytes != nullptr && (inHand || blockUsed == kBlock) && whole >= (inHand ? 2 : 1);
      quelm::TModFinisher* const f = wholeBlocks ? Finisher(whole) : nullptr;
      if (f == nullptr) Settle();
      if (wholeBlocks) {
        const std::uint64_t first = inHand ? 1 : 0;
        const std::uint64_t after = whole * kBlock;
        const bool ahead = whole >= 2 && count - done == after && total - played > after;
        std::vector<std::uint8_t>& next = inHand ? spare : block;
        // The block rendered ahead goes out first, copied beside the call's
        // first block.
        engine->RenderBlocks(std::span(bytes + (done + first * kBlock) * frameBytes, (whole - first) * block.size()), f,
                             ahead ? std::span(next) : std::span<std::uint8_t>{},
                             inHand ? std::span<const std::uint8_t>(block) : std::span<const std::uint8_t>{},
                             inHand ? bytes + done * frameBytes : nullptr);
        if (inHand) std::swap(block, spare);
        blockUsed = ahead ? 0 : kBlock;
        done += after;
        played += after;
        continue;
      }
      if (blockUsed == quelm::kModBufferFrames) {
        engine->RenderBuffer(block);
        blockUsed = 0;
      }
      const std::uint64_t n =
          std::min<std::uint64_t>({count - done, quelm::kModBufferFrames - blockUsed, total - played});
      const std::uint8_t* from = block.data() + std::size_t{blockUsed} * frameBytes;
      if (bytes != nullptr) {
        std::memcpy(bytes + done * frameBytes, from, n * frameBytes);
      } else {
        for (std::uint64_t i = 0; i < n * 2; ++i, from += 2)
          values[done * 2 + i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(from[0] | (from[1] << 8)));
      }
      done += n;
      blockUsed += static_cast<std::uint32_t>(n);
      played += n;
    }
    return done;
  }

  // Restarts and renders, unheard, up to `target` frames into the song.
  bool SeekFrame(std::uint64_t target) {
    if (!Restart(nullptr)) return false;
    while (played + quelm::kModBufferFrames <= target) {
      engine->RenderBuffer(block);
      played += quelm::kModBufferFrames;
    }
    if (played < target) {
      engine->RenderBuffer(block);
      blockUsed = static_cast<std::uint32_t>(target - played);
      played = target;
    }
    return true;
  }

  // Takes new replay rules or a new start order: a new timeline and the
  // output back at the start. On failure the handle is as it was.
  bool Remeasure(TModReplay newReplay, std::uint8_t newStart) {
    const TModReplay oldReplay = replay;
    const std::uint8_t oldStart = startOrder;
    replay = newReplay;
    startOrder = newStart;
    const bool ok = [&]() noexcept {
      try {
        TModTimeline timeline = MeasurePass();
        if (!Restart(nullptr)) return false;
        pass = std::move(timeline);
        return true;
      } catch (...) {
        return false;
      }
    }();
    if (!ok) {
      replay = oldReplay;
      startOrder = oldStart;
    }
    return ok;
  }
};

namespace {

// The C interface lets no exception out: memory running out gives NULL or
// MINIMOD_ERROR_MEMORY.
template <typename F, typename R>
R Guard(F&& f, R onFailure) noexcept {
  try {
    return f();
  } catch (...) {
    return onFailure;
  }
}

const char* TextOrEmpty(const minimod* m, const std::string minimod::*field) {
  return m == nullptr ? "" : (m->*field).c_str();
}

}  // namespace

extern "C" {

int minimod_version(void) { return MINIMOD_VERSION_NUMBER; }

const char* minimod_version_string(void) {
#define MINIMOD_STR2(x) #x
#define MINIMOD_STR(x) MINIMOD_STR2(x)
  return MINIMOD_STR(MINIMOD_VERSION_MAJOR) "." MINIMOD_STR(MINIMOD_VERSION_MINOR) "." MINIMOD_STR(
      MINIMOD_VERSION_PATCH);
}

const char* minimod_error_string(int error) {
  switch (error) {
    case MINIMOD_OK:
      return "no error";
    case MINIMOD_ERROR_ARGUMENT:
      return "invalid argument";
    case MINIMOD_ERROR_RANGE:
      return "value out of range";
    case MINIMOD_ERROR_UNSUPPORTED:
      return "not supported by this version";
    case MINIMOD_ERROR_MEMORY:
      return "out of memory";
    default:
      return "unknown error";
  }
}

const char* minimod_replay_name(int index) {
  if (index < 0 || index >= static_cast<int>(kModReplayNames.size())) return nullptr;
  return kModReplayNames[static_cast<std::size_t>(index)].Name.data();
}

minimod* minimod_open(const void* data, size_t size, int sample_rate, char* error, size_t error_size) {
  return minimod_open_ex(data, size, sample_rate, 0, error, error_size);
}

minimod* minimod_open_ex(const void* data, size_t size, int sample_rate, unsigned flags, char* error,
                         size_t error_size) {
  const auto refuse = [&](std::string_view why) -> minimod* {
    PutError(error, error_size, why);
    return nullptr;
  };
  if (data == nullptr) return refuse("no data");
  constexpr unsigned kKnownFlags = MINIMOD_OPEN_STRICT | MINIMOD_OPEN_MONO | MINIMOD_OPEN_8BIT;
  if ((flags & ~kKnownFlags) != 0) return refuse("unknown flags");
  if (sample_rate < MINIMOD_MIN_SAMPLE_RATE || sample_rate > MINIMOD_MAX_SAMPLE_RATE)
    return refuse("sample rate " + std::to_string(sample_rate) + " Hz is outside " +
                  std::to_string(MINIMOD_MIN_SAMPLE_RATE) + ".." + std::to_string(MINIMOD_MAX_SAMPLE_RATE) + " Hz");
  try {
    auto m = std::make_unique<minimod>();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m->image.assign(bytes, bytes + size);
    m->rate = static_cast<std::uint32_t>(sample_rate);
    m->strict = (flags & MINIMOD_OPEN_STRICT) != 0;
    m->stereo = (flags & MINIMOD_OPEN_MONO) == 0;
    m->bits16 = (flags & MINIMOD_OPEN_8BIT) == 0;
    std::string why;
    if (!m->Restart(&why)) return refuse(why);
    m->pass = m->MeasurePass();
    const TMiniMOD& e = *m->engine;
    m->title = Latin1ToUtf8(e.Title.View());
    m->format = e.DescribeFormat();
    m->tracker = std::string(quelm::TrackerName(e.Tracker));
    for (std::size_t i = 1; i <= e.SampleCount; ++i) {
      const auto& header = e.SampleHeaders[i];
      const auto nameEnd = std::find(header.begin(), header.begin() + 22, 0);
      m->sampleNames.push_back(Latin1ToUtf8(std::string(header.begin(), nameEnd)));
    }
    if (e.SampleCount != 15) m->signature = Latin1ToUtf8(std::string(e.Header.begin() + 1080, e.Header.begin() + 1084));
    m->warnings = e.DescribeLoadWarnings();
    PutError(error, error_size, "");
    return m.release();
  } catch (const std::bad_alloc&) {
    return refuse("out of memory");
  } catch (...) {
    return refuse("internal error");
  }
}

void minimod_close(minimod* m) { delete m; }

size_t minimod_render(minimod* m, int16_t* frames, size_t frame_count) {
  if (m == nullptr || frames == nullptr || !m->stereo || !m->bits16) return 0;
  return m->Render(frames, nullptr, frame_count);
}

size_t minimod_render_raw(minimod* m, void* buffer, size_t frame_count) {
  if (m == nullptr || buffer == nullptr) return 0;
  return m->Render(nullptr, static_cast<std::uint8_t*>(buffer), frame_count);
}

int minimod_frame_bytes(const minimod* m) { return m == nullptr ? 0 : static_cast<int>(m->FrameBytes()); }

int minimod_sample_rate(const minimod* m) { return m == nullptr ? 0 : static_cast<int>(m->rate); }

double minimod_duration(const minimod* m) { return m == nullptr ? 0 : static_cast<double>(m->pass.EndFrame) / m->rate; }

const char* minimod_title(const minimod* m) { return TextOrEmpty(m, &minimod::title); }
const char* minimod_format(const minimod* m) { return TextOrEmpty(m, &minimod::format); }
const char* minimod_tracker(const minimod* m) { return TextOrEmpty(m, &minimod::tracker); }

int minimod_channels(const minimod* m) { return m == nullptr ? 0 : m->engine->ChannelCount; }
int minimod_samples(const minimod* m) { return m == nullptr ? 0 : m->engine->SampleCount; }
int minimod_patterns(const minimod* m) { return m == nullptr ? 0 : m->engine->PatternCount; }
int minimod_orders(const minimod* m) { return m == nullptr ? 0 : m->engine->SongLength; }

const char* minimod_sample_name(const minimod* m, int sample) {
  if (m == nullptr || sample < 1 || sample > static_cast<int>(m->sampleNames.size())) return nullptr;
  return m->sampleNames[static_cast<std::size_t>(sample - 1)].c_str();
}

int minimod_get_sample_info(const minimod* m, int sample, minimod_sample_info* info) {
  if (m == nullptr || info == nullptr) return MINIMOD_ERROR_ARGUMENT;
  if (sample < 1 || sample > m->engine->SampleCount) return MINIMOD_ERROR_RANGE;
  const auto i = static_cast<std::size_t>(sample);
  const quelm::TModSample& s = m->engine->Samples[i];
  info->length = static_cast<int>(s.Length);
  info->loop_start = static_cast<int>(s.LoopStart);
  info->loop_length = static_cast<int>(s.LoopLength);
  info->loop_end = static_cast<int>(s.LoopEnd);
  info->looped = s.Looped ? 1 : 0;
  info->finetune = static_cast<int>(s.Finetune & 15) - ((s.Finetune & 8) != 0 ? 16 : 0);
  info->volume = m->engine->SampleHeaders[i][25];
  return MINIMOD_OK;
}

int minimod_order_pattern(const minimod* m, int order) {
  if (m == nullptr || order < 0 || order >= std::min<int>(minimod_orders(m), quelm::kModOrderCount)) return -1;
  return m->engine->Orders[static_cast<std::size_t>(order)];
}

int minimod_restart_order(const minimod* m) { return m == nullptr ? -1 : m->engine->RestartPosition; }

int minimod_channel_panning(const minimod* m, int channel) {
  if (m == nullptr || channel < 1 || channel > m->engine->ChannelCount) return -1;
  return static_cast<int>(m->engine->Channels[static_cast<std::size_t>(channel)].DefaultPanning);
}

const char* minimod_signature(const minimod* m) { return TextOrEmpty(m, &minimod::signature); }

const char* minimod_warning(const minimod* m, int index) {
  if (m == nullptr || index < 0 || index >= static_cast<int>(m->warnings.size())) return nullptr;
  return m->warnings[static_cast<std::size_t>(index)].c_str();
}

int minimod_song_ends(const minimod* m) { return m != nullptr && m->pass.Complete ? 1 : 0; }

int64_t minimod_total_frames(const minimod* m) {
  if (m == nullptr) return 0;
  const std::uint64_t total = m->TotalFrames();
  constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return total > kMost ? -1 : static_cast<std::int64_t>(total);
}

int minimod_position_order(const minimod* m) {
  return m == nullptr ? -1 : quelm::RowAt(m->pass, m->SongFrame(m->played)).Order;
}

int minimod_position_row(const minimod* m) {
  return m == nullptr ? -1 : quelm::RowAt(m->pass, m->SongFrame(m->played)).Row;
}

double minimod_position_seconds(const minimod* m) {
  return m == nullptr ? 0 : static_cast<double>(m->SongFrame(m->played)) / m->rate;
}

double minimod_seek_seconds(minimod* m, double seconds) {
  if (m == nullptr || std::isnan(seconds) || seconds < 0) return -1;
  const double frames = std::floor(seconds * m->rate);
  const std::uint64_t target =
      frames >= static_cast<double>(m->pass.EndFrame) ? m->pass.EndFrame : static_cast<std::uint64_t>(frames);
  if (!Guard([&] { return m->SeekFrame(target); }, false)) return -1;
  return static_cast<double>(target) / m->rate;
}

int minimod_seek_order(minimod* m, int order, int row) {
  if (m == nullptr) return MINIMOD_ERROR_ARGUMENT;
  if (order < 0 || order >= minimod_orders(m) || row < 0 || row >= quelm::kModRows) return MINIMOD_ERROR_RANGE;
  const auto at = std::find_if(m->pass.Rows.begin(), m->pass.Rows.end(),
                               [&](const quelm::TModRowTime& r) { return r.Order == order && r.Row == row; });
  if (at == m->pass.Rows.end()) return MINIMOD_ERROR_RANGE;
  return Guard([&] { return m->SeekFrame(at->Frame); }, false) ? MINIMOD_OK : MINIMOD_ERROR_MEMORY;
}

int minimod_set_replay(minimod* m, const char* name) {
  if (m == nullptr || name == nullptr) return MINIMOD_ERROR_ARGUMENT;
  const auto known = std::find_if(kModReplayNames.begin(), kModReplayNames.end(),
                                  [&](const TModReplayName& r) { return r.Name == name; });
  if (known == kModReplayNames.end()) return MINIMOD_ERROR_UNSUPPORTED;
  return m->Remeasure(known->Replay, m->startOrder) ? MINIMOD_OK : MINIMOD_ERROR_MEMORY;
}

const char* minimod_replay(const minimod* m) {
  if (m == nullptr) return "";
  for (const TModReplayName& r : kModReplayNames)
    if (r.Replay == m->replay) return r.Name.data();
  return "";
}

int minimod_set_param(minimod* m, minimod_param param, int value) {
  if (m == nullptr) return MINIMOD_ERROR_ARGUMENT;
  // The sound options take effect from the engine's next block.
  const auto setSound = [m](const quelm::TModSoundOptions& sound) {
    m->Settle();
    m->sound = sound;
    m->engine->SetSoundOptions(sound);
    return MINIMOD_OK;
  };
  quelm::TModSoundOptions sound = m->sound;
  switch (param) {
    case MINIMOD_PARAM_REPEAT_COUNT:
      if (value < -1) return MINIMOD_ERROR_RANGE;
      m->repeatCount = value;
      return MINIMOD_OK;
    case MINIMOD_PARAM_GAIN_MILLIBEL:
      if (value < MINIMOD_MIN_GAIN_MILLIBEL || value > MINIMOD_MAX_GAIN_MILLIBEL) return MINIMOD_ERROR_RANGE;
      sound.Gain = GainFactor(value);
      m->gainMillibel = value;
      return setSound(sound);
    case MINIMOD_PARAM_GAIN_FACTOR:
      if (value < MINIMOD_MIN_GAIN_FACTOR || value > MINIMOD_MAX_GAIN_FACTOR) return MINIMOD_ERROR_RANGE;
      sound.Gain = value;
      m->gainMillibel = GainMillibel(value);
      return setSound(sound);
    case MINIMOD_PARAM_STEREO_SEPARATION:
      if (value < 0 || value > 100) return MINIMOD_ERROR_RANGE;
      sound.StereoPercent = static_cast<std::uint8_t>(value);
      return setSound(sound);
    case MINIMOD_PARAM_INTERPOLATION:
      switch (value) {
        case MINIMOD_INTERPOLATION_NONE:
          sound.Interpolation = TModInterpolation::kNone;
          return setSound(sound);
        case MINIMOD_INTERPOLATION_LINEAR:
          sound.Interpolation = TModInterpolation::kLinear;
          return setSound(sound);
        case MINIMOD_INTERPOLATION_CUBIC:
          sound.Interpolation = TModInterpolation::kCubic;
          return setSound(sound);
      }
      return MINIMOD_ERROR_RANGE;
    case MINIMOD_PARAM_AMIGA_MODEL:
      switch (value) {
        case MINIMOD_AMIGA_OFF:
          sound.Amiga = TModAmiga::kOff;
          return setSound(sound);
        case MINIMOD_AMIGA_A500:
          sound.Amiga = TModAmiga::kA500;
          return setSound(sound);
        case MINIMOD_AMIGA_A1200:
          sound.Amiga = TModAmiga::kA1200;
          return setSound(sound);
      }
      return MINIMOD_ERROR_RANGE;
    case MINIMOD_PARAM_START_ORDER:
      if (value != 0 && (value < 0 || value >= std::min<int>(m->engine->SongLength, quelm::kModOrderCount)))
        return MINIMOD_ERROR_RANGE;
      return m->Remeasure(m->replay, static_cast<std::uint8_t>(value)) ? MINIMOD_OK : MINIMOD_ERROR_MEMORY;
    case MINIMOD_PARAM_RENDER_THREADS:
      if (value < 0 || value > 1) return MINIMOD_ERROR_RANGE;
      m->renderThreads = value;
      return MINIMOD_OK;
  }
  return MINIMOD_ERROR_ARGUMENT;
}

int minimod_get_param(const minimod* m, minimod_param param, int* value) {
  if (m == nullptr || value == nullptr) return MINIMOD_ERROR_ARGUMENT;
  switch (param) {
    case MINIMOD_PARAM_REPEAT_COUNT:
      *value = m->repeatCount;
      return MINIMOD_OK;
    case MINIMOD_PARAM_GAIN_MILLIBEL:
      *value = m->gainMillibel;
      return MINIMOD_OK;
    case MINIMOD_PARAM_GAIN_FACTOR:
      *value = m->sound.Gain;
      return MINIMOD_OK;
    case MINIMOD_PARAM_STEREO_SEPARATION:
      *value = m->sound.StereoPercent;
      return MINIMOD_OK;
    case MINIMOD_PARAM_INTERPOLATION:
      *value = InterpolationValue(m->sound.Interpolation);
      return MINIMOD_OK;
    case MINIMOD_PARAM_AMIGA_MODEL:
      *value = AmigaValue(m->sound.Amiga);
      return MINIMOD_OK;
    case MINIMOD_PARAM_START_ORDER:
      *value = m->startOrder;
      return MINIMOD_OK;
    case MINIMOD_PARAM_RENDER_THREADS:
      *value = m->renderThreads;
      return MINIMOD_OK;
  }
  return MINIMOD_ERROR_ARGUMENT;
}

}  // extern "C"

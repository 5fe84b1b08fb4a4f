// The ProTracker replay profile: ProTracker 2.3's replay for ordinary modules
// of the ProTracker family, beside the intro's own rules in replay.cpp. It
// shares the song, the channels and the mixer with the intro profile; what it
// does differently is named where it is done, one line each, marked "PT:"
// (the intro profile's rule follows in brackets). The mixer reads Period and
// Volume as they sound this tick; the channel's own period and volume, which
// vibrato, arpeggio and tremolo swing about, are BasePeriod and BaseVolume.
// Periods here are counted in quarters (BasePeriod, PortaTarget,
// PeriodQuarters); Period is the whole part.
#include <algorithm>
#include <array>

#include "engine/minimod.h"

namespace quelm {
namespace {

constexpr std::uint64_t kPalClock = 3'546'895;  // PT: the PAL Amiga's clock (intro: 3,579,545 Hz)
constexpr std::uint32_t kMaxVolume = 64;

// PT: vibrato and tremolo use half a sine of 32 steps, depth 255, its sign
// from the position's top bit (intro: a 64-step table of +-127).
constexpr std::array<std::uint8_t, 32> kHalfSine = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                                    224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                                    212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

// The period table in quarter periods: per finetune 36 periods and a
// closing 0. The searches and the arpeggio index into a finetune's row directly.
// PT: a finetuned note's period is its finetune's lowest-octave period halved
// per octave, fractions kept, as the peers play it (intro: ProTracker's
// rounded periods for every octave); finetune 0 keeps the rounded table.
constexpr int kStride = 37;
struct FlatTable {
  std::array<std::uint16_t, 16 * kStride> Periods{};
};

const FlatTable& Table() {
  static const FlatTable table = [] {
    FlatTable t;
    for (std::uint32_t f = 0; f < 16; ++f)
      for (std::uint32_t i = 0; i < 36; ++i)
        t.Periods[f * kStride + i] = static_cast<std::uint16_t>(
            f == 0 ? 4 * TMiniMOD::NoteToPeriod(13 + i, 0) : (4 * TMiniMOD::NoteToPeriod(13 + i % 12, f)) >> (i / 12));
    return t;
  }();
  return table;
}

// PT: an arpeggio past B-3 reads the row's closing 0 and then wraps to the
// start of the same finetune's row, as the peers play it (intro: note indices
// stop at the table's end).
std::uint32_t TableAt(std::uint32_t finetune, std::uint32_t index) {
  return Table().Periods[(finetune & 15) * kStride + index % kStride];
}

// Index of the first period of the finetune's row that `period` reaches
// (>=); the row's closing 0 stops the search at 36.
std::uint32_t FindInRow(std::uint32_t finetune, std::uint32_t period) {
  for (std::uint32_t i = 0; i < 36; ++i)
    if (period >= TableAt(finetune, i)) return i;
  return 36;
}

// PT: notes and slides stay between the finetune's B-3 (113 at least) and
// its C-1, in quarters, as the peers play them (intro: slides stop at 56 and 1023).
// Files that another tracker made (other marks, or notes beyond ProTracker's
// three octaves) had no such limits: there 14 to 3424, the PC trackers'
// seven octaves.
std::uint32_t LowestPeriod(std::uint32_t finetune, bool amiga) {
  if (!amiga) return 4 * 14;
  return std::max<std::uint32_t>(4 * 113,
                                 TMiniMOD::NoteToPeriod(24, finetune & 15));  // B-1's period is B-3's in quarters
}
std::uint32_t HighestPeriod(std::uint32_t finetune, bool amiga) {
  return amiga ? 4 * TMiniMOD::NoteToPeriod(13, finetune & 15) : 4 * 3424;
}

void Sound(TModChannel& ch, std::uint32_t quarters) {
  ch.PeriodQuarters = quarters;
  ch.Period = quarters / 4;
}

// PT: slides have no memory, and stop at the finetune's limits; each side
// only at its own (intro: 56 and 1023).
void SlideUp(TModChannel& ch, std::uint32_t amount, bool amiga) {
  const auto p = static_cast<std::int32_t>(ch.BasePeriod) - static_cast<std::int32_t>(4 * amount);
  ch.BasePeriod = static_cast<std::uint32_t>(std::max(p, static_cast<std::int32_t>(LowestPeriod(ch.Finetune, amiga))));
  Sound(ch, ch.BasePeriod);
}
void SlideDown(TModChannel& ch, std::uint32_t amount, bool amiga) {
  ch.BasePeriod = std::min(ch.BasePeriod + 4 * amount, HighestPeriod(ch.Finetune, amiga));
  Sound(ch, ch.BasePeriod);
}

// Value -> 0..255 of a vibrato or tremolo waveform at an 8-bit position.
std::uint32_t WaveDepth(std::uint32_t wave, std::uint32_t position, std::uint32_t rampPosition) {
  const std::uint32_t step = (position >> 2) & 31;
  switch (wave & 3) {
    case 0:
      return kHalfSine[step];
    case 1:
      return (rampPosition & 0x80) != 0 ? 255 - (step << 3) : step << 3;
    default:
      return 255;  // PT: waveforms 2 and 3 are both the square (intro: 3 is a random table)
  }
}

// PT: Axy slides up by x when x is set, else down by y (intro: both, down first).
void VolumeSlide(TModChannel& ch) {
  if (ch.ParamX != 0)
    ch.BaseVolume = std::min(ch.BaseVolume + ch.ParamX, kMaxVolume);
  else
    ch.BaseVolume = ch.BaseVolume > ch.ParamY ? ch.BaseVolume - ch.ParamY : 0;
  ch.Volume = ch.BaseVolume;
}

// 4xy and 7xy keep each nibble that is not 0.
void TakeWaveParams(const TModChannel& ch, std::uint32_t& speed, std::uint32_t& depth) {
  if (ch.ParamX != 0) speed = ch.ParamX;
  if (ch.ParamY != 0) depth = ch.ParamY;
}

void Vibrato(TModChannel& ch) {
  // PT: the swing keeps its quarter periods, as the peers play it (intro: whole periods).
  const auto q = static_cast<std::int32_t>(
      WaveDepth(ch.VibratoWave, ch.VibratoPosition, ch.VibratoPosition) * ch.VibratoDepth >> 5);
  const auto base = static_cast<std::int32_t>(ch.BasePeriod);
  Sound(ch, static_cast<std::uint32_t>(std::max(1, (ch.VibratoPosition & 0x80) != 0 ? base - q : base + q)));
  ch.VibratoPosition = (ch.VibratoPosition + (ch.VibratoSpeed << 2)) & 0xFF;
}

void Tremolo(TModChannel& ch) {
  // PT: the tremolo's ramp takes its direction from the vibrato's position.
  const std::uint32_t d = WaveDepth(ch.TremoloWave, ch.TremoloPosition, ch.VibratoPosition) * ch.TremoloDepth >> 6;
  if ((ch.TremoloPosition & 0x80) != 0)
    ch.Volume = ch.BaseVolume > d ? ch.BaseVolume - d : 0;
  else
    ch.Volume = std::min(ch.BaseVolume + d, kMaxVolume);
  ch.TremoloPosition = (ch.TremoloPosition + (ch.TremoloSpeed << 2)) & 0xFF;
}

// PT: tone portamento keeps its speed and forgets only its target when it
// arrives (intro: forgets the speed); glissando rounds what sounds, not the
// slide itself (intro: rounds the slide).
void TonePortamento(TModChannel& ch) {
  if (ch.PortaTarget == 0) return;
  auto p = static_cast<std::int32_t>(ch.BasePeriod);
  const auto target = static_cast<std::int32_t>(ch.PortaTarget);
  if (ch.TonePortaDown) {
    p -= static_cast<std::int32_t>(4 * ch.TonePortaSpeed);
    if (p <= target) p = target, ch.PortaTarget = 0;
  } else {
    p += static_cast<std::int32_t>(4 * ch.TonePortaSpeed);
    if (p >= target) p = target, ch.PortaTarget = 0;
  }
  ch.BasePeriod = static_cast<std::uint32_t>(p);
  Sound(ch, ch.Glissando ? TableAt(ch.Finetune, std::min<std::uint32_t>(FindInRow(ch.Finetune, ch.BasePeriod), 35))
                         : ch.BasePeriod);
}

}  // namespace

void TMiniMOD::ResetProTracker() {
  for (int c = 1; c <= ChannelCount; ++c) {
    TModChannel& ch = Channels[static_cast<std::size_t>(c)];
    const std::uint32_t defaultPanning = ch.DefaultPanning;
    ch = TModChannel{};
    ch.DefaultPanning = defaultPanning;
    // PT: left, right, right, left for every group of four, hard (intro: 0 or
    // 255, and channels past the last whole group all left).
    ch.Panning = ((c - 1) % 4 == 1 || (c - 1) % 4 == 2) ? 256 : 0;
  }
  Speed = 6;
  Tempo = 125;
  // PT: the first tick reads the first row (intro: the sixth).
  Tick = static_cast<std::uint16_t>(Speed - 1);
  PatternDelay = 0;
  PatternDelayLeft = 0;
  BreakRow = 0;
  BreakFlag = PositionJump = false;
  OrderPosition = 0;
  Row = 0;
  FilterOn = false;
  LedFilter = false;
  // PT: a tempo set on a row takes effect from the next tick, as
  // ProTracker's timer does, in four-channel songs that ProTracker saved; a
  // sample with data and a loop length of 0 words (ProTracker writes 1) marks
  // another tracker's file, whose tempo the peers take at once, as in the
  // other formats and trackers (intro: always at once).
  TempoOnNextTick = ChannelCount == 4 && Tracker == TModTracker::kProTracker;
  AmigaLimits = UsesAmigaLimits();
  for (std::uint32_t s = 1; s <= SampleCount; ++s) {
    const auto& h = SampleHeaders[s];
    if ((h[22] | h[23]) != 0 && (h[28] | h[29]) == 0) TempoOnNextTick = false;
  }
  ResetSoundtrackerTiming();
  NextTickLength(Tempo);
  TickSamplesLeft = 0;
}

void TMiniMOD::ProTrackerTick() {
  const std::uint32_t tempo = TempoOnNextTick ? Tempo : 0;
  if (++Tick >= Speed) {
    Tick = 0;
    if (PatternDelayLeft == 0) {
      ProTrackerRow();
      if (BreakFlag && PositionJump && LoopBeforeJump()) {
        PositionJump = false;
        BreakRow = LoopJumpRow;
      }
    } else {
      // PT: the repeats of a delayed row run the tick effects on their first
      // tick too, fine slides included (intro: the row's tick is not repeated).
      for (int c = 1; c <= ChannelCount; ++c) ProTrackerTickEffect(Channels[static_cast<std::size_t>(c)]);
    }
    ++Row;
    if (PatternDelay != 0) {
      PatternDelayLeft = PatternDelay;
      PatternDelay = 0;
    }
    if (PatternDelayLeft != 0 && --PatternDelayLeft != 0) --Row;
    if (BreakFlag) {
      BreakFlag = false;
      Row = BreakRow;
      BreakRow = 0;
    }
    if (Row >= kModRows) ProTrackerNextPosition();
  } else {
    for (int c = 1; c <= ChannelCount; ++c) ProTrackerTickEffect(Channels[static_cast<std::size_t>(c)]);
  }
  if (PositionJump) ProTrackerNextPosition();

  for (int c = 1; c <= ChannelCount; ++c) {
    TModChannel& ch = Channels[static_cast<std::size_t>(c)];
    // A period of 0 (an arpeggio past the table's end) holds the voice still.
    ch.Step = ch.PeriodQuarters == 0
                  ? 1
                  : static_cast<std::uint32_t>((kPalClock << 18) /
                                               (static_cast<std::uint64_t>(ch.PeriodQuarters) * SampleRate));
  }
  NextTickLength(tempo != 0 ? tempo : Tempo);
}

void TMiniMOD::ProTrackerNextPosition() {
  Row = BreakRow;
  BreakRow = 0;
  PositionJump = false;
  OrderPosition = static_cast<std::uint8_t>((OrderPosition + 1) & 127);
  // ProTracker itself goes back to position 0; the restart position is what
  // the peers and the intro profile take.
  if (OrderPosition >= SongLength) OrderPosition = RestartPosition < SongLength ? RestartPosition : 0;
}

void TMiniMOD::ProTrackerRow() {
  OrderPosition &= 127;
  RowRead = true;
  RowReadOrder = OrderPosition;
  RowReadRow = Row;
  CurrentPattern = Orders[OrderPosition];
  static constexpr TModCell kEmptyCell{};
  const bool stored = CurrentPattern < kModPatternSlots && !Patterns[CurrentPattern].empty();
  for (int c = 1; c <= ChannelCount; ++c) {
    const TModCell& cell =
        stored ? Patterns[CurrentPattern][static_cast<std::size_t>(Row * kModMaxChannels + c - 1)] : kEmptyCell;
    ProTrackerCell(Channels[static_cast<std::size_t>(c)],
                   Rules == TModReplay::kProTracker ? cell : SoundtrackerCell(cell));
  }
}

void TMiniMOD::ProTrackerCell(TModChannel& ch, const TModCell& cell) {
  // PT: a delayed note whose tick never came (EDx at or past the speed)
  // sounds its pitch from the next row's first tick on, unrestarted, as the peers play it.
  if (ch.DelayedNote) Sound(ch, ch.BasePeriod), ch.DelayedNote = false;
  // PT: an empty cell puts the channel's own period back (ends an arpeggio's or vibrato's swing).
  // PT: every row's first tick sounds the channel's own volume (ends a tremolo's swing; intro: the swing holds).
  ch.Volume = ch.BaseVolume;
  if (cell.Note == 0 && cell.Sample == 0 && cell.Effect == 0 && cell.Param == 0) Sound(ch, ch.BasePeriod);
  ch.Effect = cell.Effect;
  ch.Param = cell.Param;
  ch.ParamX = ch.Param >> 4;
  ch.ParamY = ch.Param & 15;
  ch.Note = cell.Note;

  const std::uint32_t s = cell.Sample;
  if (s >= 1 && s <= SampleCount) {
    const TModSample& smp = Samples[s];
    ch.Instrument = s;
    // PT: a volume byte of 0 is silence (intro: full volume).
    ch.BaseVolume = ch.Volume = std::min<std::uint32_t>(SampleHeaders[s][25], kMaxVolume);
    ch.StartOffset = 0;
    ch.LengthWords = (smp.Looped && smp.LoopStart != 0 ? smp.LoopEnd : smp.Length) / 2;
    // PT: a sample number without a note keeps the sounding sample and hands
    // over to the new one at its loop's end (intro: restarts the new sample).
    ch.SwapSample = s;
    // PT: a voice whose unlooped sample has ended still loops its silent
    // first word, so a new looped sample takes over at once, from its loop
    // (intro: nothing sounds until a note).
    if (cell.Note == 0 && !ch.Active && ch.Sample.Data != nullptr && smp.Looped) {
      SwapToPendingSample(ch);
      ch.Active = true;
    }
  }

  if (cell.Note == 0) {
    ProTrackerRowEffect(ch, cell);
    return;
  }
  const bool portamento = ch.Effect == 3 || ch.Effect == 5;
  // PT: a note takes its sample's finetune when it starts; a sample number
  // alone or with tone portamento leaves the channel's (intro: the cell's sample tunes its note).
  if (!portamento && ch.Instrument >= 1 && ch.Instrument <= SampleCount)
    ch.Finetune = Samples[ch.Instrument].Finetune & 15;
  if (ch.Effect == 0xE && ch.ParamX == 5) ch.Finetune = ch.ParamY;  // E5x tunes this very note
  if (portamento) {
    // PT: a note with tone portamento becomes its target, found in the
    // channel's finetune row, and neither restarts the sample nor resets the
    // volume (intro: restarts the sample at its default volume).
    const std::uint32_t period = NoteToPeriod(cell.Note, 0);
    std::uint32_t i = FindInRow(ch.Finetune, 4 * period);
    if ((ch.Finetune & 8) != 0 && i != 0) --i;  // a negative finetune's row starts a note lower
    ch.PortaTarget = std::clamp(TableAt(ch.Finetune, i), LowestPeriod(ch.Finetune, AmigaLimits),
                                HighestPeriod(ch.Finetune, AmigaLimits));
    ch.TonePortaDown = false;
    if (ch.BasePeriod == ch.PortaTarget)
      ch.PortaTarget = 0;
    else if (ch.BasePeriod > ch.PortaTarget)
      ch.TonePortaDown = true;
    ProTrackerRowEffect(ch, cell);
    return;
  }
  // PT: 9xx with a note moves the start once before the note starts and once
  // more after it, so a later note without a sample number starts further on.
  if (ch.Effect == 9) ProTrackerRowEffect(ch, cell);
  ch.BasePeriod = std::clamp(cell.Note >= 13 && cell.Note < 13 + 36 ? TableAt(ch.Finetune, cell.Note - 13)
                                                                    : 4 * NoteToPeriod(cell.Note, ch.Finetune),
                             LowestPeriod(ch.Finetune, AmigaLimits), HighestPeriod(ch.Finetune, AmigaLimits));
  if (ch.Effect == 0xE && ch.ParamX == 0xD) {  // the delayed note starts on its tick
    ch.DelayedNote = true;
    ProTrackerRowEffect(ch, cell);
    return;
  }
  // PT: vibrato and tremolo restart on a new note, unless their waveform's
  // bit 2 says not (intro: on every row that carries 4xy or 7xy).
  if ((ch.VibratoWave & 4) == 0) ch.VibratoPosition = 0;
  if ((ch.TremoloWave & 4) == 0) ch.TremoloPosition = 0;
  Sound(ch, ch.BasePeriod);
  ProTrackerTrigger(ch);
  ProTrackerRowEffect(ch, cell);
}

void TMiniMOD::ProTrackerTrigger(TModChannel& ch) {
  ch.SwapSample = 0;
  const std::uint32_t s = ch.Instrument;
  if (s == 0 || s > SampleCount || Samples[s].Data == nullptr) {
    ch.Active = false;
    return;
  }
  const TModSample& smp = Samples[s];
  ch.Sample = smp;
  ch.Sample.Data = smp.Data + 1;  // PT: the first byte sounds at once (intro: one step of silence first)
  if (ch.LengthWords <= 1) {
    // PT: an offset at or beyond the sample's end leaves only its loop to play.
    ch.Active = smp.Looped;
    ch.Sample.Position = static_cast<std::uint64_t>(smp.LoopStart) << 16;
    return;
  }
  ch.Active = true;
  ch.Sample.Position = static_cast<std::uint64_t>(ch.StartOffset) << 16;
  // PT: a loop that starts at 0 begins only once the whole sample has played
  // (intro: the loop's end cuts the sample short); the loop is taken up as
  // a pending sample is, at the end.
  if (smp.Looped && smp.LoopStart == 0 && smp.Length > smp.LoopEnd) {
    ch.Sample.Looped = false;
    ch.SwapSample = s;
  }
}

void TMiniMOD::SwapToPendingSample(TModChannel& ch) {
  const TModSample& next = Samples[std::min<std::uint32_t>(ch.SwapSample, kModMaxSamples)];
  ch.SwapSample = 0;
  if (next.Data == nullptr || !next.Looped) {
    ch.Active = false;
    return;
  }
  ch.Sample = next;
  ch.Sample.Data = next.Data + 1;
  ch.Sample.Position = static_cast<std::uint64_t>(next.LoopStart) << 16;
}

// The row part of an effect, on the row's own tick.
void TMiniMOD::ProTrackerRowEffect(TModChannel& ch, const TModCell& cell) {
  switch (ch.Effect) {
    case 0x9: {
      // PT: 900 repeats the last offset, and the offset moves where the
      // channel's next notes start (intro: moves the sounding voice, no memory).
      if (ch.Param != 0) ch.OffsetMemory = ch.Param;
      const std::uint32_t words = ch.OffsetMemory << 7;
      if (words < ch.LengthWords) {
        ch.LengthWords -= words;
        ch.StartOffset += words * 2;
      } else {
        ch.LengthWords = 1;
      }
      break;
    }
    case 0xB:
      // PT: B on a later channel than D on the same row sends the song to
      // row 0 (intro: D's row, whichever comes first).
      OrderPosition = static_cast<std::uint8_t>(ch.Param - 1);
      BreakRow = 0;
      PositionJump = true;
      break;
    case 0xD: {
      const std::uint32_t row = ch.ParamX * 10 + ch.ParamY;
      BreakRow = static_cast<std::uint8_t>(
          row > 63 ? 0 : row);  // PT: a break past row 63 goes to row 0 (intro: on a position)
      PositionJump = true;
      break;
    }
    case 0xE:
      ProTrackerExtended(ch, &cell);
      break;
    case 0xF:
      // PT: F00 is passed over (intro: a row on every tick).
      if (ch.Param == 0) break;
      if (ch.Param < 32 || VBlankTiming)
        Speed = static_cast<std::uint8_t>(ch.Param);
      else
        Tempo = static_cast<std::uint8_t>(ch.Param);
      break;
    case 0xC:
      ch.BaseVolume = ch.Volume = std::min(ch.Param, kMaxVolume);
      break;
    default:
      // PT: 8xx does nothing (intro: panning and surround).
      Sound(ch, ch.BasePeriod);
      break;
  }
}

// The tick part, on ticks other than the row's own and on the repeats of a
// delayed row.
void TMiniMOD::ProTrackerTickEffect(TModChannel& ch) {
  if (ch.Effect == 0 && ch.Param == 0) {
    Sound(ch, ch.BasePeriod);
    return;
  }
  switch (ch.Effect) {
    case 0x0:
      // PT: ticks 0, 1, 2 play base, +x, +y, by the tick number mod 3; the
      // notes are looked up in the finetune's row, past its end too (intro:
      // tick 1 plays the base, then +x, +y, from note indices).
      if (const std::uint32_t phase = Tick % 3; phase == 0) {
        Sound(ch, ch.BasePeriod);
      } else {
        const std::uint32_t i = FindInRow(ch.Finetune, ch.BasePeriod);
        Sound(ch, TableAt(ch.Finetune, i + (phase == 1 ? ch.ParamX : ch.ParamY)));
      }
      break;
    case 0x1:
      SlideUp(ch, ch.Param, AmigaLimits);
      break;
    case 0x2:
      SlideDown(ch, ch.Param, AmigaLimits);
      break;
    case 0x3:
      if (ch.Param != 0) ch.TonePortaSpeed = ch.Param;
      TonePortamento(ch);
      break;
    case 0x4:
      TakeWaveParams(ch, ch.VibratoSpeed, ch.VibratoDepth);
      Vibrato(ch);
      break;
    case 0x5:
      TonePortamento(ch);
      VolumeSlide(ch);
      break;
    case 0x6:
      Vibrato(ch);
      VolumeSlide(ch);
      break;
    case 0x7:
      Sound(ch, ch.BasePeriod);
      TakeWaveParams(ch, ch.TremoloSpeed, ch.TremoloDepth);
      Tremolo(ch);
      break;
    case 0xA:
      Sound(ch, ch.BasePeriod);
      VolumeSlide(ch);
      break;
    case 0xE:
      ProTrackerExtended(ch, nullptr);
      break;
    default:
      Sound(ch, ch.BasePeriod);
      break;
  }
}

// Ex on every tick; each decides by the tick whether it acts. `cell` is set on
// the row's own tick.
void TMiniMOD::ProTrackerExtended(TModChannel& ch, const TModCell* cell) {
  const std::uint32_t y = ch.ParamY;
  const bool first = Tick == 0;
  switch (ch.ParamX) {
    case 0x0:
      LedFilter =
          (y & 1) == 0;  // PT: the Amiga's LED filter, heard through an Amiga model (intro: the smoothing filter)
      break;
    case 0x1:
      if (first) SlideUp(ch, y, AmigaLimits);
      break;
    case 0x2:
      if (first) SlideDown(ch, y, AmigaLimits);
      break;
    case 0x3:
      ch.Glissando = y != 0;
      break;
    case 0x4:
      ch.VibratoWave = y;
      break;
    case 0x5:
      ch.Finetune = y;  // PT: the channel's finetune, for this and later notes (intro: retunes the sounding note)
      break;
    case 0x6:
      if (!first) break;
      // PT: E6y plays the rows y + 1 times; a loop's start row is kept per
      // channel until the next E60.
      if (y == 0) {
        ch.LoopRow = Row;
        break;
      }
      if (ch.LoopCount == 0) {
        ch.LoopCount = y;
      } else if (--ch.LoopCount == 0) {
        ch.LoopActive = false;
        break;
      }
      ch.LoopActive = true;
      BreakRow = static_cast<std::uint8_t>(ch.LoopRow);
      BreakFlag = true;
      LoopJumpRow = BreakRow;
      break;
    case 0x7:
      ch.TremoloWave = y;
      break;
    case 0x9:
      // PT: restarts on ticks 0, y, 2y, ... of the row, tick 0 only when the
      // cell has no note (intro: ticks y - 1, 2y - 1, ...).
      if (y == 0 || (first && ch.Note != 0) || Tick % y != 0) break;
      ProTrackerTrigger(ch);
      break;
    case 0xA:
      if (first) ch.BaseVolume = ch.Volume = std::min(ch.BaseVolume + y, kMaxVolume);
      break;
    case 0xB:
      if (first) ch.BaseVolume = ch.Volume = ch.BaseVolume > y ? ch.BaseVolume - y : 0;
      break;
    case 0xC:
      if (Tick == y) ch.BaseVolume = ch.Volume = 0;
      break;
    case 0xD:
      // PT: delays only a note, never a voice already sounding (intro: holds back either).
      if (Tick == y && ch.Note != 0) {
        ch.DelayedNote = false;
        Sound(ch, ch.BasePeriod);
        if ((ch.VibratoWave & 4) == 0) ch.VibratoPosition = 0;
        if ((ch.TremoloWave & 4) == 0) ch.TremoloPosition = 0;
        ProTrackerTrigger(ch);
      }
      break;
    case 0xE:
      // PT: EEx on a row that is itself being repeated starts no new delay.
      if (first && cell != nullptr && PatternDelayLeft == 0) PatternDelay = static_cast<std::uint8_t>(y + 1);
      break;
    default:
      // PT: E8x and EFx (which rewrite sample data) are passed over (intro: E8x pans).
      break;
  }
}

}  // namespace quelm

// The replay engine: one tick at a time it reads rows, triggers samples,
// applies the effects and turns each channel's period into a mixer step.
// Where a rule differs from common ProTracker practice, a comment says so.
#include <algorithm>
#include <limits>

#include "engine/minimod.h"

namespace quelm {
namespace {

constexpr std::uint32_t kAmigaClock = 3'579'545;  // periods count this clock (peers use PAL 3,546,895)
constexpr std::uint32_t kLowestPeriod = 56;       // ProTracker limits slides to 113..856
constexpr std::uint32_t kHighestPeriod = 1023;
constexpr std::uint32_t kHighestVolume = 64;

using Wave = std::array<std::int8_t, 64>;

constexpr Wave MakeRamp() {
  Wave w{};
  for (int k = 0; k < 32; ++k) w[static_cast<std::size_t>(k)] = static_cast<std::int8_t>(-4 * k);
  for (int k = 32; k < 64; ++k) w[static_cast<std::size_t>(k)] = static_cast<std::int8_t>(127 - 4 * (k - 32));
  return w;
}

constexpr Wave MakeSquare() {
  Wave w{};
  for (int k = 0; k < 64; ++k) w[static_cast<std::size_t>(k)] = k < 32 ? 127 : -127;
  return w;
}

// By selector bits 0-1: 0 falling ramp, 1 square, 2 random, 3 sine. ProTracker
// numbers them sine, ramp, square, random, so the default 0 here is the ramp;
// the "random" wave is a fixed table.
constexpr std::array<Wave, 4> kWaves = {
    MakeRamp(),
    MakeSquare(),
    Wave{88,  -127, -43, 88,  102, 41,  -65, -94,  125, 20,  -71, -86,  -70, -32, -16,  -96,
         17,  72,   107, -5,  116, -69, -62, -40,  10,  -61, 65,  109,  -18, -38, -13,  -76,
         -23, 88,   21,  -94, 8,   106, 21,  -112, 6,   109, 20,  -88,  -30, 9,   -127, 118,
         42,  -34,  89,  -4,  -51, -72, 21,  -29,  112, 123, 84,  -101, -92, 98,  -54,  -95},
    Wave{0,    12,   25,   37,   49,   60,   71,   81,  90,  98,  106,  112,  117,  122,  125,  126,
         127,  126,  125,  122,  117,  112,  106,  98,  90,  81,  71,   60,   49,   37,   25,   12,
         0,    -12,  -25,  -37,  -49,  -60,  -71,  -81, -90, -98, -106, -112, -117, -122, -125, -126,
         -127, -126, -125, -122, -117, -112, -106, -98, -90, -81, -71,  -60,  -49,  -37,  -25,  -12},
};

std::int32_t WaveValue(std::uint32_t selector, std::uint32_t position) { return kWaves[selector & 3][position & 63]; }

std::uint32_t LimitPeriod(std::int64_t period) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(period, kLowestPeriod, kHighestPeriod));
}

void VolumeSlide(TModChannel& ch) {
  // Both halves of Axy act, down first; ProTracker lets a non-zero x win.
  if (ch.VolumeSlideDown != 0) ch.Volume = ch.Volume <= ch.VolumeSlideDown ? 0 : ch.Volume - ch.VolumeSlideDown;
  if (ch.VolumeSlideUp != 0) ch.Volume = std::min(ch.Volume + ch.VolumeSlideUp, kHighestVolume);
}

void SetVolumeSlide(TModChannel& ch) {
  if (ch.ParamX != 0) ch.VolumeSlideUp = ch.ParamX;
  if (ch.ParamY != 0) ch.VolumeSlideDown = ch.ParamY;
}

void TonePortamento(TModChannel& ch) {
  std::uint32_t p = ch.Period;
  const std::uint32_t t = ch.PortaTarget;
  if (p == t) return;
  const bool up = p < t;  // towards a longer period
  if (up) {
    p += ch.PortaSpeed;
    if (p > t) {
      p = t;
      ch.PortaSpeed = 0;
    }
  } else if (ch.PortaSpeed > p || p - ch.PortaSpeed < t) {
    p = t;
    ch.PortaSpeed = 0;
  } else {
    p -= ch.PortaSpeed;
  }
  if (p != t && ch.Glissando) {
    // Rewrites the slid period itself to the nearer of the two notes around
    // it (ProTracker rounds only what it outputs): a slide by less than half
    // a semitone a tick snaps back and never arrives. Both directions round
    // alike, so that a slide towards a lower note lands on notes too.
    const std::uint32_t f = ch.Sample.Finetune;
    const std::uint32_t n = TMiniMOD::PeriodToNote(p);
    const std::int64_t sp = p;
    // At or beyond the lowest note there is no longer period to round to
    // (measuring from the shortest one would throw the slide to the top).
    const std::int64_t a = n > 1 ? sp - TMiniMOD::NoteToPeriod(n - 1, f) : std::numeric_limits<std::int64_t>::min();
    const std::int64_t b = static_cast<std::int64_t>(TMiniMOD::NoteToPeriod(n, f)) - sp;
    p = LimitPeriod(b > a ? sp + b : sp - a);
  }
  ch.Period = p;
}

void Vibrato(TModChannel& ch) {
  const std::int32_t v = WaveValue(ch.VibratoWave, ch.VibratoPosition);
  const std::int64_t delta = static_cast<std::int32_t>(ch.VibratoDepth) * v / 64;
  ch.Period = LimitPeriod(static_cast<std::int64_t>(ch.NotePeriod) + delta);
  ch.VibratoPosition = (ch.VibratoPosition + ch.VibratoSpeed) & 63;
}

// Runs on the row's own tick as well, at half ProTracker's depth (which
// runs it on later ticks only).
void Tremolo(TModChannel& ch, bool rowTick) {
  const std::int32_t v = WaveValue(ch.TremoloWave, ch.TremoloPosition);
  const std::int32_t volume =
      static_cast<std::int32_t>(ch.TremoloBase) + static_cast<std::int32_t>(ch.TremoloDepth) * v / 64;
  ch.Volume = static_cast<std::uint32_t>(std::clamp<std::int32_t>(volume, 0, kHighestVolume));
  if (!rowTick) ch.TremoloPosition = (ch.TremoloPosition + ch.TremoloSpeed) & 63;
}

}  // namespace

void TMiniMOD::UpdateTickLength() {
  // No remainder is carried from tick to tick. At least one frame, so that
  // RenderBuffer always moves on (every accepted rate gives that anyway).
  SamplesPerTick = std::max<std::uint32_t>(1, (SampleRate * 640u) / (Tempo * 256u));
  TickSamplesLeft = SamplesPerTick;
}

void TMiniMOD::ResetReplay() {
  RowRead = false;
  Rules = Replay == TModReplay::kAuto ? ReplayFor(Tracker) : Replay;
  if (Rules != TModReplay::kIntro) {
    ResetProTracker();
    return;
  }
  for (int c = 1; c <= ChannelCount; ++c) {
    TModChannel& ch = Channels[static_cast<std::size_t>(c)];
    ch.Panning = ch.DefaultPanning;
    ch.NoteDelay = 0;
    ch.VibratoSpeed = ch.VibratoDepth = ch.TremoloSpeed = ch.TremoloDepth = 1;
    ch.VibratoWave = ch.VibratoPosition = ch.TremoloWave = ch.TremoloPosition = 0;
    ch.RetriggerCount = ch.LoopRow = ch.LoopCount = 0;
    ch.LoopActive = ch.Surround = ch.Glissando = false;
  }
  Speed = 6;
  Tempo = 125;
  Tick = 0;
  UpdateTickLength();
  TickSamplesLeft = 0;
  PatternDelay = 0;
  OrderPosition = 0;
  Row = 0;
}

bool TMiniMOD::StartAt(std::uint8_t order) {
  if (order != 0 && (order >= SongLength || order >= kModOrderCount)) return false;
  ResetReplay();
  OrderPosition = order;
  return true;
}

bool TMiniMOD::JumpToOrder(std::uint8_t order) {
  if (order != 0 && (order >= SongLength || order >= kModOrderCount)) return false;
  OrderPosition = order;
  Row = 0;
  PatternDelay = PatternDelayLeft = 0;
  BreakRow = 0;
  BreakFlag = PositionJump = false;
  for (TModChannel& ch : Channels) {
    ch.LoopActive = false;
    ch.LoopCount = ch.LoopRow = 0;
  }
  // Both profiles read a row on the tick that brings Tick up to Speed (the
  // counter wraps to 0 when Speed is 0, which reads at once as well).
  Tick = static_cast<std::uint16_t>(Speed - 1);
  TickSamplesLeft = 0;
  return true;
}

std::uint32_t TMiniMOD::DefaultVolume(std::uint32_t sample) const {
  if (sample == 0 || sample > kModMaxSamples) return kHighestVolume;
  const std::uint32_t v = SampleHeaders[sample][25];
  if (v == 0) return kHighestVolume;   // a volume byte of 0 plays at full level (ProTracker: silent)
  return std::min(v, kHighestVolume);  // bytes above 64 would overflow the mix
}

void TMiniMOD::ProcessTick() {
  RowRead = false;
  if (Rules != TModReplay::kIntro) {
    ProTrackerTick();
    return;
  }
  ++Tick;
  // After ResetReplay the first row comes on the sixth call, not the first
  // as in ProTracker.
  if (Tick >= Speed * (PatternDelay + 1)) ProcessRow();
  for (int c = 1; c <= ChannelCount; ++c) {
    TModChannel& ch = Channels[static_cast<std::size_t>(c)];
    if (!ch.Active) {
      const bool delayedStart = ch.Effect == 14 && ch.ParamX == 13 && ch.NoteDelay != 0 && ch.NoteDelay == Tick;
      if (!delayedStart) continue;
      ch.Active = true;
      ch.NoteDelay = 0;
    } else {
      TickEffect(ch);
    }
    if (ch.Period > 0)
      ch.Step = ((kAmigaClock / ch.Period) * 65536u) / SampleRate;
    else
      ch.Active = false;
  }
  // A tempo set on this tick already sets this tick's length (ProTracker's
  // timer takes it from the next tick).
  UpdateTickLength();
}

void TMiniMOD::ProcessRow() {
  Tick = 0;
  PatternDelay = 0;
  RowJump jump;
  if (Row >= kModRows) {
    ++OrderPosition;
    Row = 0;
  }
  if (OrderPosition >= SongLength) {  // the song's end: on from the restart position
    OrderPosition = RestartPosition;
    Row = 0;
  }
  RowRead = true;
  RowReadOrder = OrderPosition;
  RowReadRow = Row;
  if (OrderPosition < kModOrderCount) {
    CurrentPattern = Orders[OrderPosition];
    if (CurrentPattern < kModPatternSlots) {
      static constexpr TModCell kEmptyCell{};
      const std::vector<TModCell>& pattern = Patterns[CurrentPattern];
      // An order entry naming a pattern that was not stored plays empty rows.
      for (int c = 1; c <= ChannelCount; ++c) {
        const TModCell& cell =
            pattern.empty() ? kEmptyCell : pattern[static_cast<std::size_t>(Row * kModMaxChannels + c - 1)];
        ReadCell(Channels[static_cast<std::size_t>(c)], cell, jump);
      }
    }
  }
  if (jump.Set) {
    OrderPosition = jump.Order;
    Row = jump.Row;
  } else {
    ++Row;
  }
}

void TMiniMOD::ReadCell(TModChannel& ch, const TModCell& cell, RowJump& jump) {
  ch.Effect = cell.Effect;
  ch.Param = cell.Param;
  ch.ParamX = ch.Param >> 4;
  ch.ParamY = ch.Param & 15;
  ch.VolumeSlideUp = 0;
  ch.VolumeSlideDown = 0;

  const std::uint32_t s = cell.Sample;
  const bool valid = s >= 1 && s <= SampleCount;
  // The note's finetune is that of the cell's sample, or 0 without one
  // (ProTracker keeps the channel's).
  const std::uint32_t finetune = valid ? SampleHeaders[s][24] : 0;
  const std::uint32_t p = cell.Note != 0 ? NoteToPeriod(cell.Note, finetune) : 0;

  if (valid) {
    if (Samples[s].Data != nullptr) {
      ch.Active = true;
      ch.Volume = DefaultVolume(s);
      ch.Sample = Samples[s];
      ch.Sample.Position = 0;
    } else {
      ch.Active = false;  // keeps its previous Sample
    }
  }
  if (p != 0) {
    if (ch.Effect != 3 && ch.Effect != 5) {
      ch.NotePeriod = p;
      ch.Period = p;
    }
    if (ch.Sample.Data != nullptr) {
      // Every note restores the default volume, sample number or not
      // (ProTracker only with a sample number).
      ch.Active = true;
      ch.Volume = DefaultVolume(ch.Sample.Number);
      ch.Sample.Position = 0;
    }
  }
  RowEffect(ch, p, jump);
}

void TMiniMOD::RowEffect(TModChannel& ch, std::uint32_t notePeriod, RowJump& jump) {
  const std::uint32_t x = ch.ParamX;
  const std::uint32_t y = ch.ParamY;
  switch (ch.Effect) {
    case 0x0:
      if (ch.Param != 0) {
        const std::uint32_t n = PeriodToNote(ch.NotePeriod);
        ch.ArpeggioStep = 0;
        ch.ArpeggioPeriods = {std::min(ch.NotePeriod, kHighestPeriod),
                              std::min(NoteToPeriod(n + x, ch.Sample.Finetune), kHighestPeriod),
                              std::min(NoteToPeriod(n + y, ch.Sample.Finetune), kHighestPeriod)};
      }
      break;
    case 0x1:
    case 0x2:
      ch.PortaSpeed = ch.Param;
      break;
    case 0x3:
      if (notePeriod != 0) ch.PortaTarget = notePeriod;
      if (ch.Period == 0) ch.Period = kLowestPeriod;  // a fresh channel slides up from period 56
      if (ch.Param != 0) ch.PortaSpeed = ch.Param;
      ch.PortaTarget = LimitPeriod(ch.PortaTarget);
      break;
    case 0x4:
      if (x != 0) ch.VibratoSpeed = x;
      if (y != 0) ch.VibratoDepth = y;
      // Reset on every row that carries 4xy (ProTracker: on a new note only).
      if ((ch.VibratoWave & 4) == 0) ch.VibratoPosition = 0;
      break;
    case 0x5:
    case 0x6:
    case 0xA:
      SetVolumeSlide(ch);
      break;
    case 0x7:
      ch.TremoloBase = ch.Volume;
      if (x != 0) ch.TremoloSpeed = x;
      if (y != 0) ch.TremoloDepth = y;
      if ((ch.TremoloWave & 4) == 0) ch.TremoloPosition = 0;
      break;
    case 0x8:
      // Panning and surround (A4); ProTracker ignores 8xy.
      if (ch.Param <= 128) {
        ch.Panning = 2 * ch.Param;
        ch.Surround = false;
      } else if (ch.Param == 164) {
        ch.Surround = true;
      }
      break;
    case 0x9:
      // Moves the sounding voice at once, note or not, with no memory of the
      // last offset (ProTracker applies it through the next note; 900 repeats).
      ch.Sample.Position = static_cast<std::uint64_t>(ch.Param) << 24;
      break;
    case 0xB:
      jump.Order = static_cast<std::uint8_t>(ch.Param);
      if (!jump.Set) jump.Row = 0;
      jump.Set = true;
      break;
    case 0xC:
      ch.Volume = std::min(ch.Param, kHighestVolume);
      break;
    case 0xD:
      if (!jump.Set) jump.Order = static_cast<std::uint8_t>(OrderPosition + 1);
      // Rows of 64 and above are kept and move on a position (ProTracker: row 0).
      jump.Row = static_cast<std::uint8_t>(10 * x + y);
      jump.Set = true;
      break;
    case 0xE:
      ExtendedRowEffect(ch, jump);
      break;
    case 0xF:
      // F00 makes every tick a row (ProTracker stops the song).
      if (ch.Param < 32)
        Speed = static_cast<std::uint8_t>(ch.Param);
      else
        Tempo = static_cast<std::uint8_t>(ch.Param);
      break;
    default:
      break;
  }
}

void TMiniMOD::ExtendedRowEffect(TModChannel& ch, RowJump& jump) {
  const std::uint32_t y = ch.ParamY;
  switch (ch.ParamX) {
    case 0x0:
      FilterOn = (y & 1) != 0;  // the two-tap smoothing filter, not the Amiga's LED filter
      break;
    case 0x1:
      ch.Period = ch.Period > y ? std::max(ch.Period - y, kLowestPeriod) : kLowestPeriod;
      break;
    case 0x2:
      ch.Period = std::min(ch.Period + y, kHighestPeriod);
      break;
    case 0x3:
      ch.Glissando = (y & 1) != 0;
      break;
    case 0x4:
      ch.VibratoWave = y & 7;
      break;
    case 0x5:
      // Retunes the sounding note at once and leaves the sample's finetune
      // (ProTracker retunes the note of the same cell).
      ch.Period = NoteToPeriod(PeriodToNote(ch.NotePeriod), y);
      break;
    case 0x6:
      if (y == 0) {
        if (!ch.LoopActive) ch.LoopRow = Row;
        break;
      }
      // E6y repeats the rows y times (y + 1 plays in all), as ProTracker does.
      if (!ch.LoopActive) {
        ch.LoopCount = y;
        ch.LoopActive = true;
      }
      if (ch.LoopCount != 0) {
        --ch.LoopCount;
        jump.Order = OrderPosition;
        jump.Row = static_cast<std::uint8_t>(ch.LoopRow);
        jump.Set = true;
      } else {
        ch.LoopActive = false;
      }
      break;
    case 0x7:
      ch.TremoloWave = y & 7;
      break;
    case 0x8:
      ch.Panning = y * 16;
      ch.Surround = false;
      break;
    case 0x9:
      ch.RetriggerCount = y;
      break;
    case 0xA:
      ch.Volume = std::min(ch.Volume + y, kHighestVolume);
      break;
    case 0xB:
      ch.Volume = ch.Volume <= y ? 0 : ch.Volume - y;
      break;
    case 0xC:
      if (y == 0) ch.Volume = 0;
      break;
    case 0xD:
      // Also holds back a voice that already sounds when the cell has no note
      // (ProTracker delays notes only).
      if (ch.Active && y != 0) {
        ch.NoteDelay = y;
        ch.Active = false;
      } else {
        ch.NoteDelay = 0;
      }
      break;
    case 0xE:
      PatternDelay = static_cast<std::uint8_t>(y);
      break;
    default:
      break;
  }
}

void TMiniMOD::TickEffect(TModChannel& ch) {
  const bool rowTick = Tick == 0;
  switch (ch.Effect) {
    case 0x0:
      // Tick 1 plays the base note, ticks 2 and 3 the +x and +y notes
      // (ProTracker: tick mod 3, the base note on the row's tick).
      if (ch.Param != 0 && !rowTick) {
        ch.Period = ch.ArpeggioPeriods[ch.ArpeggioStep];
        ch.ArpeggioStep = (ch.ArpeggioStep + 1) % 3;
      }
      break;
    case 0x1:
    case 0x2: {
      // Parameters F0..FF slide once on the row's tick and E0..EF not at all;
      // ProTracker slides by the whole parameter on every later tick.
      const bool run = ch.ParamX < 14 ? !rowTick : (ch.ParamX == 15 && rowTick);
      if (!run) break;
      if (ch.Effect == 0x1) {
        if (ch.Period > ch.PortaSpeed) {
          ch.Period = std::max(ch.Period - ch.PortaSpeed, kLowestPeriod);
        } else {
          ch.Period = kLowestPeriod;
          ch.PortaSpeed = 0;
        }
      } else if (ch.Period + ch.PortaSpeed < kHighestPeriod) {
        ch.Period += ch.PortaSpeed;
      } else {
        ch.Period = kHighestPeriod;
        ch.PortaSpeed = 0;
      }
      break;
    }
    case 0x3:
      if (!rowTick) TonePortamento(ch);
      break;
    case 0x4:
      if (!rowTick) Vibrato(ch);
      break;
    case 0x5:
      if (!rowTick) {
        TonePortamento(ch);
        VolumeSlide(ch);
      }
      break;
    case 0x6:
      if (!rowTick) {
        Vibrato(ch);
        VolumeSlide(ch);
      }
      break;
    case 0x7:
      Tremolo(ch, rowTick);
      break;
    case 0xA:
      if (!rowTick) VolumeSlide(ch);
      break;
    case 0xE:
      ExtendedTickEffect(ch);
      break;
    default:
      break;
  }
}

void TMiniMOD::ExtendedTickEffect(TModChannel& ch) {
  const std::uint32_t y = ch.ParamY;
  switch (ch.ParamX) {
    case 0x9:
      // Restarts on ticks y - 1, 2y - 1, ... (ProTracker: y, 2y, ...).
      if (ch.RetriggerCount != 0) {
        ++ch.RetriggerCount;
        if (y != 0 && ch.RetriggerCount % y == 0 && ch.Sample.Data != nullptr) {
          ch.Active = true;
          ch.Sample.Position = 0;
        }
      }
      break;
    case 0xC:
      if (Tick == y) ch.Volume = 0;
      break;
    case 0xD:
      if (ch.NoteDelay != 0 && Tick == ch.NoteDelay) {
        ch.Active = true;
        ch.NoteDelay = 0;
      }
      break;
    default:
      break;
  }
}

}  // namespace quelm

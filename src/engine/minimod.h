// TMiniMOD: the intro's ProTracker-family module player engine. One
// caller-owned record with fixed arrays holds the whole song, the replay state
// of every channel and the mixer's accumulator; nothing is allocated after
// LoadModule. The engine renders sound without a device, a thread or a lock:
// minimod render, the tests and capture call RenderBuffer directly. (Only a
// caller that hands RenderBlocks a finisher, the C library asked for a second
// thread, has blocks finished on a thread beside its own, within that call.)
//
// Files: loader.cpp (Clear, LoadModule, the period table) with the decoders
// it calls in forgiving loading (powerpacker.cpp, protracker_iff.cpp,
// delta_samples.cpp), loader_noiserunner.cpp (NoiseRunner's layout),
// trackers.cpp (which tracker made the file), replay.cpp (ProcessTick and the
// intro's effects), replay_protracker.cpp (the ProTracker replay),
// replay_soundtracker.cpp and replay_atari.cpp (the Soundtrackers' and
// Octalyser's / Digital Tracker's rules over it), mixer.cpp (RenderBuffer and
// the output format) with interpolation.cpp and paula.cpp, block_finisher.cpp
// (RenderBlocks and the thread that finishes its blocks).
//
// Replay rules (field Replay): `kIntro`, the rules the intro's music is
// composed for (the engine's default); `kProTracker`, ProTracker 2.3's replay
// for ordinary modules; one set per other tracker family; `kAuto`, the rules
// of the tracker the loader found (Tracker). Two loading modes (field
// StrictLoad): strict, the intro's exact signature table and exact-size rule
// (the default), and forgiving, which also knows the other trackers'
// signatures and layouts, ignores trailing bytes and reads a missing tail of
// sample data as silence.
//
// The output stream (stream.h) owns an engine and adds the audio device, the
// four buffers, Lock and the player thread:
//   Create  = SetFormat + open the device + allocate the buffers + create the thread stopped;
//   Play    = ResetReplay + BufferIndex := 0 + resume the thread when Loaded;
//   LoadModule under Lock, Stop, Destroy, PlayerThread, FillBuffers.
// The engine is not thread-safe: whoever shares it with a thread serialises
// every call (the stream does so with Lock).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/audio_format.h"
#include "engine/sound_options.h"

namespace quelm {

inline constexpr int kModMaxChannels = 32;
inline constexpr int kModMaxSamples = 31;
inline constexpr int kModPatternSlots = 128;
inline constexpr int kModOrderCount = 128;
inline constexpr int kModRows = 64;
inline constexpr int kModNotes = 60;
inline constexpr std::uint32_t kModBufferFrames = 8192;  // frames per RenderBuffer block
inline constexpr std::int32_t kModUnityGain = 65536;     // OutputGain that leaves the mix as it is
// A tick must last at least one frame at tempo 255 ((rate x 640) div 65,280 >= 1),
// and rate x 640 must fit 32 bits.
inline constexpr std::uint32_t kModMinSampleRate = 102;
inline constexpr std::uint32_t kModMaxSampleRate = 6'710'886;

// One pattern cell as stored: a row holds 32 of them, only ChannelCount used.
struct TModCell {
  std::uint8_t Note = 0;    // note index 1..60, 0 for none
  std::uint8_t Sample = 0;  // sample number 0..255, 0 for none (valid ones 1..SampleCount)
  std::uint8_t Effect = 0;  // 0..15
  std::uint8_t Param = 0;   // 0..255
};

// A sample's decoded parameters; copied into a channel on each trigger.
struct TModSample {
  // Length + 128 values: [0] = 0, [1..Length] = bytes x 256, then 127 copies of
  // value Length - 1. A note thus starts with one step of silence (ProTracker
  // starts on the first byte). Owned by SampleData; channel copies borrow it.
  const std::int32_t* Data = nullptr;
  std::uint32_t Number = 0;      // 1..31
  std::uint32_t Length = 0;      // frames, 0..131,070 (always even)
  std::uint32_t LoopStart = 0;   // frames, 0..131,070
  std::uint32_t LoopLength = 0;  // frames, 0..131,070
  std::uint32_t LoopEnd = 0;     // LoopStart + LoopLength after the fix-ups; <= Length when Looped
  bool Looped = false;           // LoopLength > 2
  std::uint32_t Finetune = 0;    // the header's whole finetune byte, 0..255
  // Play position in data values, 16.16. Held in 64 bits so that samples of
  // 65,536 frames and more (up to 131,070) keep their position and bounds.
  std::uint64_t Position = 0;
};

struct TModChannel {
  bool Active = false;                // the voice sounds
  std::uint32_t DefaultPanning = 0;   // 0 or 255, from the loader
  std::uint32_t Panning = 0;          // 0 (left)..256 (right)
  std::uint32_t Volume = 0;           // 0..64
  std::uint32_t TremoloBase = 0;      // 0..64
  TModSample Sample;                  // the sample last triggered, with its live Position
  std::uint32_t Step = 0;             // 16.16 sample values per output frame
  std::uint32_t NotePeriod = 0;       // period of the last note, 0 or 56..1814
  std::uint32_t Period = 0;           // period sounding now, 0 or 56..1814
  std::uint32_t PortaTarget = 0;      // 56..1023 once tone portamento has run (ProTracker profile: in quarters)
  std::uint32_t Effect = 0;           // 0..15
  std::uint32_t Param = 0;            // 0..255
  std::uint32_t ParamX = 0;           // 0..15
  std::uint32_t ParamY = 0;           // 0..15
  std::uint32_t NoteDelay = 0;        // tick of a pending delayed start, 0 for none
  std::uint32_t VolumeSlideUp = 0;    // 0..15
  std::uint32_t VolumeSlideDown = 0;  // 0..15
  std::uint32_t PortaSpeed = 0;       // 0..255
  std::uint32_t ArpeggioStep = 0;     // 0..2
  std::array<std::uint32_t, 3> ArpeggioPeriods{};  // each 0..1023
  std::uint32_t VibratoSpeed = 0;                  // 0..15
  std::uint32_t VibratoDepth = 0;                  // 0..15
  std::uint32_t VibratoWave = 0;                   // 0..7: low two bits pick the table, bit 2 keeps the position
  std::uint32_t VibratoPosition = 0;               // 0..63
  std::uint32_t TremoloSpeed = 0;                  // 0..15
  std::uint32_t TremoloDepth = 0;                  // 0..15
  std::uint32_t TremoloWave = 0;                   // 0..7, as VibratoWave
  std::uint32_t TremoloPosition = 0;               // 0..63
  std::uint32_t RetriggerCount = 0;
  std::uint32_t LoopRow = 0;    // 0..63
  std::uint32_t LoopCount = 0;  // 0..15
  bool LoopActive = false;      // a pattern loop runs
  bool Surround = false;        // full level left, inverted right
  bool Glissando = false;       // tone portamento moves in semitones

  // ProTracker profile only (replay_protracker.cpp). There Period and Volume
  // are what sounds this tick; the channel's own values, which slides change
  // and vibrato, arpeggio and tremolo swing about, live here.
  std::uint32_t BasePeriod = 0;      // quarter periods, 0 or 452..3628 once slid
  std::uint32_t PeriodQuarters = 0;  // Period in quarters, as it sounds (finetuned notes fall between whole periods)
  std::uint32_t BaseVolume = 0;      // 0..64
  std::uint32_t Finetune = 0;        // 0..15, of the last sample number
  std::uint32_t Instrument = 0;      // last sample number, 0..31: what a note alone retriggers
  std::uint32_t StartOffset = 0;     // frames from the sample's start where a trigger begins (9xx moves it)
  std::uint32_t LengthWords = 0;     // words played from StartOffset before the loop
  std::uint32_t OffsetMemory = 0;    // last non-zero 9xx parameter
  std::uint32_t TonePortaSpeed = 0;  // 3xx memory
  bool TonePortaDown = false;        // slide towards a shorter period
  std::uint32_t SwapSample = 0;      // sample that takes over at the sounding one's loop end, 0 for none
  std::uint32_t Note = 0;            // the cell's note this row, 0 for none
  bool DelayedNote = false;          // an EDx note whose tick has not come yet
};

// The Amiga model's state (paula.cpp): each voice's last level, the
// band-limited steps' corrections still to come, the delayed plain mix and
// the filters. Floating point, compiled without contraction, so that every
// build gives the same bytes.
inline constexpr int kPaulaStepHalfWidth = 8;  // frames each side of a step that its correction spans
struct TModPaulaFilter {
  double Feed0 = 0, Feed1 = 0, Feed2 = 0, Back1 = 0, Back2 = 0;  // y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2
  bool Used = false;
};
struct TModPaulaSide {
  // Corrections by output frame (a step at frame f spans f to f + 2 x
  // kPaulaStepHalfWidth - 1), summed there and cleared by the block's end.
  // The room after the block holds the corrections that reach into the
  // next one, and the rest of the last eight-frame piece a step writes (the
  // steps are added eight frames at a time, at places aligned to eight),
  // rounded up so that each lane of a set starts on a 64-byte line.
  static constexpr std::size_t kLaneFrames = kModBufferFrames + 2 * kPaulaStepHalfWidth + 16;
  alignas(64) std::array<float, kLaneFrames> Steps{};
  std::array<std::int32_t, kPaulaStepHalfWidth> Tail{};  // the plain mix's last frames, heard one block late
  // Per filter (low-pass, LED, high-pass): x1, x2, y1, y2.
  std::array<std::array<double, 4>, 3> State{};
};
struct TModPaula {
  std::array<std::int64_t, kModMaxChannels + 1> LastLeft{};  // level last heard, value x gain
  std::array<std::int64_t, kModMaxChannels + 1> LastRight{};
  std::array<std::uint64_t, kModMaxChannels + 1> LastIndex{};  // data index last read
  std::array<TModPaulaSide, 2> Sides{};
  TModPaulaFilter LowPass, Led, HighPass;
};
// The lanes a block's steps go to, left and right: each side's own
// (TModPaulaSide::Steps) or, under RenderBlocks, those of the block's set.
using TModLanes = std::array<float*, 2>;

// What renders that finish one block on a second thread while the next is
// mixed (RenderBlocks) keep twice: the plain mix and the Amiga model's lanes
// (a second set; the first is the engine's own), so that the caller adds the
// next block's steps while the finisher reads this one's. Made only then, so
// that an engine that never does so stays its size.
// One run of a voice's plain mix, as MixRun takes it, left for the
// finishing stage to add (the Amiga model under RenderBlocks): integer sums,
// so the order they are added in does not change a bit.
struct TModPlainRun {
  const std::int32_t* Data;
  std::uint64_t Position;  // 16.16 in Data
  std::uint32_t Step;      // 16.16 per frame
  std::uint32_t Frame;     // the run's first frame in the block
  std::uint32_t Count;     // frames
  std::int32_t LeftGain, RightGain;
};
// The Amiga model's steps of one voice, written down while a block is mixed
// (RenderBlocks) and added to the lanes after it: a run of the voice
// (MixRunPaula's arguments) or, with Count 0, the voice falling silent at
// Frame. Each side's lanes then take their steps in the order written, so a
// thread per side gives the bytes of one.
struct TModStepEvent {
  const std::int32_t* Data;
  std::uint64_t LoopEnd, LoopValues, Position;
  std::uint32_t Channel, Frame, Count, Step;
  std::int32_t LeftGain, RightGain;
};
// A block's steps for one side (Side 0 or 1: the events of the channels
// ChannelSide gives it) or for both (Side -1: every event), into Lanes.
struct TModStepWork {
  TModPaula* Paula = nullptr;
  const std::vector<TModStepEvent>* Events = nullptr;
  std::array<std::int8_t, kModMaxChannels + 1> ChannelSide{};  // 0 left, 1 right
  int Side = -1;
  TModLanes Lanes{};         // the lanes the steps go to (the block's set)
  float* CarryTo = nullptr;  // the right side's: where the corrections past the block's end go on, or null
};
void RunModStepWork(const TModStepWork& work);  // paula.cpp
// One side's corrections (TModPaulaSide::kLaneFrames): those past a block's
// end in `from` to the start of `to`, where the next block's begin (the
// block's end then clears `from`'s); or the start of `from`, carried on
// there already, to the start of `to`.
void CarryLanesOn(const float* from, float* to);
void CopyLaneStarts(const float* from, float* to);
struct TModBlockSet {
  std::array<std::int32_t, kModBufferFrames> MixLeft{};
  std::array<std::int32_t, kModBufferFrames> MixRight{};
  std::array<std::vector<TModPlainRun>, 2> Runs;     // per set: the plain mix still to make
  std::array<std::vector<TModStepEvent>, 2> Events;  // per set: the block's steps still to add
  std::array<TModStepWork, 2> RightSteps;            // per set: the right side's, for the finisher
  // The second set's lanes (the first set's are the model's own), per side.
  alignas(64) std::array<std::array<float, TModPaulaSide::kLaneFrames>, 2> Lanes{};
};

// A block's finishing stage, whole-block 16-bit stereo output: the set it
// was mixed into, where its bytes go, and a copy of every setting it reads
// as the block's end found them (the next block's ticks may change them
// while this one is finished).
struct TModBlockJob {
  std::array<std::int32_t*, 2> Mix{};  // the plain mix, left and right
  std::array<float*, 2> Lanes{};       // the step corrections, left and right (the Amiga model)
  // When set, Mix is still to make: cleared, then these runs added to it.
  const std::vector<TModPlainRun>* PlainRuns = nullptr;
  // When set, these steps are added first (RunModStepWork), then the rest.
  const TModStepWork* Steps = nullptr;
  std::uint8_t* Out = nullptr;  // the block's bytes; the Amiga model: null puts its levels into Mix
  // When HandTo is set, a block finished before is copied from HandFrom to
  // it first: the caller's copy, done here.
  std::span<const std::uint8_t> HandFrom;
  std::uint8_t* HandTo = nullptr;
  TModPaula* Paula = nullptr;  // the Amiga model's filters and their states; null: the plain route
  bool ZeroTail = false;       // the lanes' tail was carried on already: cleared, not moved
  bool Led = false;            // LedFilter, heard
  bool Smooth = false;         // FilterOn (the Amiga model then leaves gain and cut to the plain passes)
  bool ScaleGain = false;      // the plain route: OutputGain and the cut run
  std::uint8_t StereoPercent = 100;
  std::int32_t Gain = kModUnityGain;
};

// Runs a job: the Amiga model's block end or the plain route's gain and
// conversion. Touches nothing but the job's set, its output and, for the
// Amiga model, the filters' states, which belong to the finishing stage.
void FinishModBlock(const TModBlockJob& job);
// The Amiga model's part of it (paula.cpp).
void EndPaulaBlock(const TModBlockJob& job);

class TModFinisher;

// Why the last LoadModule refused its image (for messages; the loader itself
// answers only true or false).
enum class TModRefusal : std::uint8_t {
  kNone,
  kPacked,           // signature starts with "PP"
  kTooManyChannels,  // the signature gives more than 32 channels
  kTooShort,         // shorter than header + sample lengths (forgiving: header + patterns)
  kSizeMismatch,     // not exactly header + samples + patterns
  kOutOfMemory,
  kPackedFile,     // forgiving: a packer's header at offset 0 (PowerPacker, XPK)
  kUnknownFormat,  // forgiving: no known signature and no plausible 15-sample header
  kBadContainer,   // forgiving: a PowerPacker or ProTracker 3.6 IFF file that holds no module (RefusalReason says why)
};

// What held the module image in the file: forgiving loading unpacks these
// before it reads the image.
enum class TModContainer : std::uint8_t {
  kPlain,          // the module image itself
  kPowerPacker,    // packed by PowerPacker 2.0 ("PP20")
  kProTrackerIff,  // ProTracker 3.6's IFF form ("FORM" ... "MODL")
};

// The tracker that made a module, as its layout and tell-tale signs show
// (forgiving loading only; a strict load is always the intro's kind).
enum class TModTracker : std::uint8_t {
  kProTracker,            // "M.K.", "M!K!", "NSMS": ProTracker and the many that save as it does
  kUltimateSoundtracker,  // 15 samples; effects 1 and 2 are arpeggio and pitch bend
  kSoundtracker,          // 15 samples: the later Soundtrackers (D.O.C., Defjam, Master, ...)
  kNoiseTracker,          // "M&K!", "N.T."
  kStartrekker,           // "FLT4", "FLT8", "EXO4", "EXO8"
  kModsGrave,             // "M.K." with eight channels, converted from 669 files
  kFastTracker,           // "xCHN", "xxCH", "xxCN": the PC trackers' multichannel files
  kTakeTracker,           // "TDZx"
  kOctalyser,             // "CD61", "CD81", "OCTA", "OKTA"
  kDigitalTracker,        // "FA04", "FA06", "FA08"
  kHisMastersNoise,       // "FEST"
  kNoiseRunner,           // "M.K." behind NoiseRunner's own sample headers and cells
};

// The tracker's name as players print it ("Ultimate Soundtracker").
std::string_view TrackerName(TModTracker tracker);

enum class TModReplay : std::uint8_t {
  kIntro,           // the intro's rules: its music is composed for them
  kProTracker,      // ProTracker 2.3's replay, for modules of the ProTracker family
  kUltimate,        // Ultimate Soundtracker's: its effects and its tempo from the header
  kSoundtracker,    // the later Soundtrackers': ProTracker's effects as they first were
  kOctalyser,       // Octalyser's (Atari): ProTracker's, but a pattern loop outranks a jump
  kDigitalTracker,  // Digital Tracker's (Atari Falcon): the same as Octalyser's
  kAuto,            // the rules of the tracker that made the loaded file
};

// The replay rules a tracker's files are played with.
TModReplay ReplayFor(TModTracker tracker);

// The rules' names, as the front ends take them (minimod's --replay, the C
// interface's minimod_set_replay): one list, the default for listeners first.
struct TModReplayName {
  std::string_view Name;
  TModReplay Replay;
};
inline constexpr std::array<TModReplayName, 7> kModReplayNames{{{"auto", TModReplay::kAuto},
                                                                {"protracker", TModReplay::kProTracker},
                                                                {"ultimate", TModReplay::kUltimate},
                                                                {"soundtracker", TModReplay::kSoundtracker},
                                                                {"octalyser", TModReplay::kOctalyser},
                                                                {"digitaltracker", TModReplay::kDigitalTracker},
                                                                {"intro", TModReplay::kIntro}}};

// The module title: the characters before the first zero byte, at most 20.
struct TModTitle {
  std::uint8_t Length = 0;  // 0..20
  std::array<char, 20> Chars{};
  std::string_view View() const { return {Chars.data(), Length}; }
};

class TMiniMOD {
 public:
  TMiniMOD();
  TMiniMOD(const TMiniMOD&) = delete;
  TMiniMOD& operator=(const TMiniMOD&) = delete;

  // --- Song (loader.cpp) ---
  // Empties the song; keeps ChannelCount, SampleCount, PatternCount,
  // SongLength, RestartPosition and the replay counters. Takes no lock.
  void Clear();
  // Reads a module image. True when accepted; on refusal the song
  // is empty and LastRefusal says why. The image is not referred to afterwards.
  // Forgiving loading first unpacks a PowerPacker file or takes the image out
  // of a ProTracker 3.6 IFF file (Container says which).
  bool LoadModule(std::span<const std::uint8_t> image);
  // A one-line reason for the last refusal ("" when the last load succeeded).
  std::string DescribeRefusal() const;
  // The format of the loaded song: "ProTracker M.K., 4 channels".
  std::string DescribeFormat() const;
  // What a forgiving load passed over, one line each ("12 trailing bytes ignored").
  std::vector<std::string> DescribeLoadWarnings() const;

  static std::uint32_t NoteToPeriod(std::uint32_t note, std::uint32_t finetune);
  static std::uint32_t PeriodToNote(std::uint32_t period);
  static constexpr std::uint16_t SwapWord(std::uint16_t value) {
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
  }

  // --- Replay (replay.cpp) ---
  // Play's reset of the replay state: song from its beginning, channel effect
  // memories reset, first RenderBuffer runs a tick at its first frame.
  void ResetReplay();
  // ResetReplay, then the first row read is row 0 of order position `order`
  // (for songs that hold several tunes). False, and nothing changed, for a
  // position outside the song (0 is always taken).
  bool StartAt(std::uint8_t order);
  // While playing: the next tick reads row 0 of order position `order`.
  // Speed, tempo and the sounding voices carry on; pattern loops and pending
  // jumps are dropped. False, and nothing changed, outside the song.
  bool JumpToOrder(std::uint8_t order);
  void ProcessTick();
  void UpdateTickLength();

  // --- Mixer (mixer.cpp) ---
  // Create's format part: false (and nothing changed) for a rate outside
  // kModMinSampleRate..kModMaxSampleRate.
  bool SetFormat(std::uint32_t sampleRate, bool stereo, bool bits16);
  // Renders the next 8192 frames into block, which must hold BufferBytes bytes
  // (a smaller block is left alone and the song does not move on).
  void RenderBuffer(std::span<std::uint8_t> block);
  // RenderBuffer for each whole block of `out` in turn, the same bytes. With
  // a finisher, each block's finishing stage runs on its thread while the
  // next block is mixed (16-bit stereo with more to finish than the
  // conversion: the Amiga model, interpolation or a gain; other blocks are
  // finished here);
  // every block is finished, and the engine as RenderBuffer leaves it, when
  // the call returns. With `ahead` (a block's bytes) one block more is
  // rendered into it, and its finishing may still be under way on return:
  // the next RenderBlocks with the same finisher goes on from it (mixing its
  // first block while that one finishes; it is done when the call returns),
  // so that a render in many calls keeps both threads busy. Before anything
  // else uses the engine or reads `ahead`, SettleRender (same finisher).
  // `handFrom`, a block's bytes that the call before rendered ahead, is
  // copied to `handTo` by the time the call returns (with a finisher, on its
  // thread beside the call's first block, which is ready for it then).
  void RenderBlocks(std::span<std::uint8_t> out, TModFinisher* finisher, std::span<std::uint8_t> ahead = {},
                    std::span<const std::uint8_t> handFrom = {}, std::uint8_t* handTo = nullptr);
  // Waits for a block RenderBlocks left finishing, and leaves the engine as
  // RenderBuffer would; nothing to do when none is.
  void SettleRender(TModFinisher* finisher);
  std::uint32_t MixChunk(std::uint32_t start, std::uint32_t count);
  // Takes the sound options (sound_options.h) for the following blocks;
  // OutputGain becomes options.Gain. The Amiga model's filters follow SampleRate.
  void SetSoundOptions(const TModSoundOptions& options);
  void MixChannel(int channel, std::uint32_t start, std::uint32_t count);
  // Adds count frames of data, read from 16.16 position on by step, times the
  // gains to left[0..count) and right[0..count); returns the new position.
  // data must hold every value up to the last position read and seven more
  // (sample data carries 128 values of silence past its end).
  static std::uint64_t MixRun(const std::int32_t* data, std::uint32_t count, std::int32_t leftGain,
                              std::int32_t rightGain, std::uint64_t position, std::uint32_t step, std::int32_t* left,
                              std::int32_t* right);
  // A job's plain mix from its written-down runs (TModBlockJob::PlainRuns).
  static void MakePlainMix(const TModBlockJob& job);

  // --- Output format (SetFormat) ---
  std::uint32_t SampleRate = kIntroSampleRate;       // kModMinSampleRate..kModMaxSampleRate
  std::uint8_t Stereo = 1;                           // 1: left, right interleaved
  std::uint8_t Bits16 = 1;                           // 1: signed 16-bit little-endian; 0: unsigned 8-bit
  std::uint32_t BufferBytes = kModBufferFrames * 4;  // 8192..32768
  // The same format as the device and the WAV header describe it.
  AudioFormat OutputFormat() const {
    return {SampleRate, static_cast<std::uint16_t>(Stereo ? 2 : 1), static_cast<std::uint16_t>(Bits16 ? 16 : 8)};
  }

  // --- Replay timing ---
  std::uint32_t SamplesPerTick = 882;  // >= 1
  std::uint32_t TickSamplesLeft = 0;   // 0 means a tick is due

  // --- Song ---
  std::array<std::uint8_t, 600> OldHeader{};  // first 600 bytes of a 15-sample image
  std::array<std::uint8_t, 1084> Header{};    // first 1,084 bytes of the image
  std::uint8_t ChannelCount = 0;              // 0..32
  std::uint8_t SampleCount = 31;              // 31 or 15
  std::uint8_t PatternCount = 0;              // 0..128
  bool Loaded = false;                        // a song is ready
  bool FilterOn = false;                      // smoothing filter on (E01)
  std::uint8_t SongLength = 0;                // 0..255
  std::uint8_t RestartPosition = 0;           // 0..SongLength
  std::uint8_t PatternDelay = 0;              // 0..15
  TModRefusal LastRefusal = TModRefusal::kNone;
  std::uint64_t RefusalDetail = 0;  // channel count or expected size of the last refusal
  std::uint64_t RefusalActual = 0;  // the image's size, for size refusals
  std::string RefusalReason;        // kBadContainer: the decoder's one-line reason

  // --- Settings, made before LoadModule / ResetReplay ---
  bool StrictLoad = true;  // false: forgiving loading (see the top of this file)
  TModReplay Replay = TModReplay::kIntro;
  // 16.16 factor on the mix before the output cut (minimod's --gain; the mix
  // is quiet by design). kModUnityGain leaves the mix untouched; any other
  // factor saturates at the output's full scale. Read by every RenderBuffer.
  std::int32_t OutputGain = kModUnityGain;
  TModSoundOptions SoundOptions;  // set by SetSoundOptions; the intro's by default
  // ProTracker profile: E0x's LED filter (on with x even), heard through an
  // Amiga model. Off at the song's start.
  bool LedFilter = false;
  TModPaula Paula;
  // What a forgiving load passed over (0 when nothing).
  std::uint64_t TrailingBytes = 0;                  // bytes after the last sample
  std::uint64_t MissingSampleBytes = 0;             // sample bytes the image lacks; they play as silence
  bool PairedPatterns = false;                      // FLT8: each pattern stored as two four-channel halves
  TModContainer Container = TModContainer::kPlain;  // what held the image read last
  std::uint8_t DeltaPackedSamples = 0;              // samples stored 4-bit delta-packed (ModPlug's "ADPCM")
  // Where the pattern cells begin in the image (0 when the file stores them
  // in another form than ProTracker's four bytes, as NoiseRunner does).
  std::uint64_t PatternOffset = 0;
  TModTracker Tracker = TModTracker::kProTracker;  // what made the loaded song
  // A 15-sample file's byte 471: Ultimate Soundtracker's tempo (120 and 0: the
  // 50 Hz tick), a restart position for the others.
  std::uint8_t HeaderTempo = 0;
  // ProTracker before its CIA timer: every Fxx sets the speed, up to 255.
  bool VBlankTiming = false;
  // The rules ResetReplay chose: Replay, with kAuto resolved from Tracker.
  TModReplay Rules = TModReplay::kIntro;

  // The block's accumulators, one array a side so that a channel heard on
  // one side only touches that side, and the loops run many frames at once.
  std::array<std::int32_t, kModBufferFrames> MixLeft{};
  std::array<std::int32_t, kModBufferFrames> MixRight{};
  // RenderBlocks' second set and which set of the plain mix the mix stage
  // fills (0: MixLeft and MixRight; 1: SecondSet's). 0 outside RenderBlocks.
  std::unique_ptr<TModBlockSet> SecondSet;
  // What RenderBlocks carries on to its next call while the block it left
  // is finishing: the state of its loop, as if the calls were one.
  struct TModAhead {
    std::int8_t Set = -1;  // that block's set, or -1 for none
    bool Right = false;    // its job adds the right side's steps
    bool Split = false;    // the next block's steps go a side to each thread
    std::array<std::uint8_t, kModMaxChannels + 1> Levels{};
    std::array<std::int8_t, kModMaxChannels + 1> Sides{};
  } Ahead;
  std::vector<TModPlainRun>* PlainRuns = nullptr;    // where it left its plain mix's runs, or none (mixed at once)
  std::vector<TModStepEvent>* StepEvents = nullptr;  // where it wrote its steps down, or none (added at once)
  std::uint64_t BlockStepValues = 0;                 // the sample values its voices' steps crossed
  std::uint8_t MixSet = 0;
  std::int32_t FilterLeft = 0;  // half the previous left value; never reset
  std::int32_t FilterRight = 0;

  std::array<std::array<std::uint8_t, 30>, kModMaxSamples + 1> SampleHeaders{};  // 1..31; [0] unused
  std::array<TModSample, kModMaxSamples + 1> Samples{};                          // 1..31; [0] unused
  std::array<std::vector<std::int32_t>, kModMaxSamples + 1> SampleData{};        // owns Samples[i].Data
  std::array<std::uint8_t, kModOrderCount> Orders{};                             // pattern per position
  // 64 rows x 32 cells each; empty where no pattern is stored.
  std::array<std::vector<TModCell>, kModPatternSlots> Patterns{};
  std::array<TModChannel, kModMaxChannels + 1> Channels{};  // 1..32; [0] unused

  std::uint8_t Speed = 6;    // ticks per row, 0..31 (0..255 under VBlank timing)
  std::uint8_t Tempo = 125;  // 32..255
  // Ticks since the row began. 16 bits: speed 31 with pattern delay 15 needs
  // 496 ticks, which an 8-bit counter never reaches.
  std::uint16_t Tick = 0;
  std::uint8_t OrderPosition = 0;   // 0..255 (no cells are read at 128 and above)
  std::uint8_t Row = 0;             // next row to read; 64 and above moves to the next position
  std::uint8_t CurrentPattern = 0;  // 0..255
  TModTitle Title;
  // Set by each ProcessTick: whether it read a row, and which (for timelines).
  bool RowRead = false;
  std::uint8_t RowReadOrder = 0;
  std::uint8_t RowReadRow = 0;
  // ProTracker profile: rows of pattern delay still to repeat, the delay a
  // row asked for, the break row and the two jump flags.
  std::uint8_t PatternDelayLeft = 0;
  std::uint8_t BreakRow = 0;
  bool BreakFlag = false;        // jump to BreakRow in this pattern (E6)
  bool PositionJump = false;     // on to the next position (B, D)
  std::uint8_t LoopJumpRow = 0;  // where the row's pattern loop (E6x) goes back to
  // ProTracker profile: a tempo set on a row waits for the next tick.
  bool TempoOnNextTick = false;
  // ProTracker profile: periods stay within the Amiga's three octaves.
  bool AmigaLimits = true;
  // Soundtracker rules: a fixed tick of this many frames (16.16; 0: the tempo's).
  std::uint64_t FixedTick = 0;

 private:
  struct RowJump {
    bool Set = false;
    std::uint8_t Order = 0;
    std::uint8_t Row = 0;
  };
  bool LoadImage(std::span<const std::uint8_t> image);
  std::string DescribeImageRefusal() const;
  void ProcessRow();
  void ResetProTracker();
  void ProTrackerTick();
  void ProTrackerRow();
  void ProTrackerCell(TModChannel& ch, const TModCell& cell);
  void ProTrackerRowEffect(TModChannel& ch, const TModCell& cell);
  void ProTrackerTickEffect(TModChannel& ch);
  void ProTrackerExtended(TModChannel& ch, const TModCell* cell);
  void ProTrackerTrigger(TModChannel& ch);
  void ProTrackerNextPosition();
  void SwapToPendingSample(TModChannel& ch);
  void ReadCell(TModChannel& ch, const TModCell& cell, RowJump& jump);
  void RowEffect(TModChannel& ch, std::uint32_t notePeriod, RowJump& jump);
  void TickEffect(TModChannel& ch);
  void ExtendedRowEffect(TModChannel& ch, RowJump& jump);
  void ExtendedTickEffect(TModChannel& ch);
  std::uint32_t DefaultVolume(std::uint32_t sample) const;
  bool Refuse(TModRefusal why, std::uint64_t detail);
  void IdentifyTracker();
  void ChooseTiming();
  TModCell SoundtrackerCell(const TModCell& cell) const;
  void ResetSoundtrackerTiming();
  void NextTickLength(std::uint32_t tempo);
  bool LoopBeforeJump() const;
  bool UsesAmigaLimits() const;
  // The mix stage and the finishing stage of RenderBuffer, on the set MixSet.
  // RenderBlocks, the Amiga model: with `runs`, the voices' plain mix is only
  // written down there, for the finishing stage to make (FinishModBlock);
  // with `events`, the voices' steps are only written down there, for the
  // sides' step work (RunModStepWork).
  void MixBlock(std::vector<TModPlainRun>* runs = nullptr, std::vector<TModStepEvent>* events = nullptr);
  void FinishBlock(std::span<std::uint8_t> block);
  // Whether a block just mixed may be finished on another thread, and the job that does so.
  bool FinishesAlone() const;
  TModBlockJob BlockJob(std::uint8_t* out);
  std::int32_t* MixSide(std::size_t side);
  // RenderBlocks: whether every channel's steps in `events` fall on one side
  // only, the side it had in the block before (`side`: 0 left, 1 right, -1
  // free), and each channel's side for this block. `levels` holds, per
  // channel, where a level may still sound (bit 0 left, bit 1 right), and is
  // carried on past the events.
  static bool SplitSides(const std::vector<TModStepEvent>& events,
                         std::array<std::uint8_t, kModMaxChannels + 1>& levels,
                         std::array<std::int8_t, kModMaxChannels + 1>& side);
  // RenderBlocks' end: MixSet back to 0 with what the last block (mixed into
  // set lastSet) left in its accumulators, as RenderBuffer leaves them.
  void SettleSets(std::uint8_t lastSet);
  // A set's lanes for one side: the model's own (set 0) or the second set's.
  float* SetLanes(std::uint8_t set, std::size_t side) {
    return set == 1 && SecondSet != nullptr ? SecondSet->Lanes[side].data() : Paula.Sides[side].Steps.data();
  }
  TModLanes MixLanes() { return {SetLanes(MixSet, 0), SetLanes(MixSet, 1)}; }  // the set MixSet's
  void ConvertBuffer(std::span<std::uint8_t> block);
  void RunFilter();
  void ApplyGain();
  // Resampling runs for the options other than the plain one; same contract as MixRun.
  std::uint64_t MixRunInterpolated(const std::int32_t* data, std::uint32_t count, std::int32_t leftGain,
                                   std::int32_t rightGain, std::uint64_t position, std::uint32_t step,
                                   std::int32_t* left, std::int32_t* right) const;
  // The Amiga model (paula.cpp): the run also notes each level change of the
  // voice as a band-limited step at frame `frame` of the block onwards;
  // the loop's end and length (0 for none) let it follow the position across a wrap.
  std::uint64_t MixRunPaula(int channel, std::uint32_t frame, std::uint64_t loopEnd, std::uint64_t loopValues,
                            const std::int32_t* data, std::uint32_t count, std::int32_t leftGain,
                            std::int32_t rightGain, std::uint64_t position, std::uint32_t step, std::int32_t* left,
                            std::int32_t* right);
  void PaulaSilence(int channel, std::uint32_t frame);
  void PreparePaula();
  // With `words`, the block's 16-bit stereo output (host order) goes there
  // (the plain mix is left as it was); else the levels replace the plain mix.
  void FinishPaulaBlock(std::uint8_t* words = nullptr);
};

}  // namespace quelm

// Two stages of a block on two threads: the caller mixes block k + 1 into
// one set of accumulators while the finisher turns block k, in the other
// set, into the output's bytes. Each stage's arithmetic is RenderBuffer's,
// in its order: the same bytes. The Amiga model's step corrections go to
// the lanes of the block's set: the caller adds them, or, where a block's
// voices each sound on one side and its steps are many, the caller adds the
// left side's and the finisher, as the first part of the block's job, the
// right side's, while the caller goes on with the next block. A voice stays
// with its side's thread from block to block; a block where one changes
// sides, or sounds on both, takes its steps on the caller once the finisher
// is done. Whoever adds a side's steps carries the corrections past the
// block's end on to the start of the other set's lanes, before the block's
// end (on the finisher) sums and clears the set's.
#include "engine/block_finisher.h"

#include <cstring>
#include <memory>
#include <new>

namespace quelm {

namespace {
// The sample values a block's voices cross per frame from which each side's
// steps get a thread of their own.
constexpr std::uint64_t kSplitStepValues = 4;
}  // namespace

TModFinisher::TModFinisher() {
#ifdef QUELM_MOD_FINISHER_THREAD
  Thread = std::thread([this] { Run(); });
#endif
}

TModFinisher::~TModFinisher() {
#ifdef QUELM_MOD_FINISHER_THREAD
  Wait();
  Slot.store(kStop, std::memory_order_release);
  Slot.notify_all();
  Thread.join();
#endif
}

void TModFinisher::Post(const TModBlockJob& job) {
#ifdef QUELM_MOD_FINISHER_THREAD
  Job = job;
  Slot.store(kPosted, std::memory_order_release);
  Slot.notify_all();
#else
  FinishModBlock(job);
#endif
}

void TModFinisher::Wait() {
#ifdef QUELM_MOD_FINISHER_THREAD
  std::uint32_t slot = kPosted;
  if (Slot.compare_exchange_strong(slot, kEmpty, std::memory_order_acquire)) {
    FinishModBlock(Job);
    return;
  }
  while (slot == kTaken) {
    Slot.wait(kTaken, std::memory_order_acquire);
    slot = Slot.load(std::memory_order_acquire);
  }
#endif
}

#ifdef QUELM_MOD_FINISHER_THREAD
void TModFinisher::Run() {
  for (;;) {
    // Sleeping, not spinning: on a machine whose processors are all busy, a
    // sleeper that wakes gets one sooner than a spinner keeps its own.
    Slot.wait(kEmpty, std::memory_order_acquire);
    std::uint32_t slot = kPosted;
    if (Slot.compare_exchange_strong(slot, kTaken, std::memory_order_acquire)) {
      FinishModBlock(Job);
      Slot.store(kEmpty, std::memory_order_release);
      Slot.notify_all();
    } else if (slot == kStop) {
      return;
    }
  }
}
#endif

void TMiniMOD::SettleRender(TModFinisher* finisher) {
  if (Ahead.Set < 0) return;
  finisher->Wait();
  SettleSets(static_cast<std::uint8_t>(Ahead.Set));
  Ahead.Set = -1;
}

void TMiniMOD::RenderBlocks(std::span<std::uint8_t> out, TModFinisher* finisher, std::span<std::uint8_t> ahead,
                            std::span<const std::uint8_t> handFrom, std::uint8_t* handTo) {
  const std::size_t whole = BufferBytes == 0 ? 0 : out.size() / BufferBytes;
  const bool more = BufferBytes != 0 && ahead.size() >= BufferBytes;
  const std::size_t blocks = whole + (more ? 1 : 0);
  // Block b's bytes: the caller's, then `ahead`'s.
  const auto blockAt = [&](std::size_t b) {
    return b < whole ? out.subspan(b * BufferBytes, BufferBytes) : ahead.first(BufferBytes);
  };
  const bool paula = SoundOptions.Amiga != TModAmiga::kOff;
  // The plain route's conversion alone costs less than handing it over (a
  // wake-up, the block's accumulators into another core's cache): such
  // blocks are finished here, one after the other. A call without blocks
  // only settles the block left finishing, and copies out one handed to it.
  const bool handOver = finisher != nullptr && blocks != 0 && (blocks >= 2 || Ahead.Set >= 0) &&
                        (paula || OutputGain != kModUnityGain || !SoundOptions.Plain());
  if (handOver && SecondSet == nullptr) {
    try {
      SecondSet = std::make_unique<TModBlockSet>();
    } catch (const std::bad_alloc&) {
      // Without the memory the blocks are finished here too.
    }
  }
  // The block handed out: copied by whoever finishes a block next, once the
  // block before (which may be that one) is done.
  bool handOut = handTo != nullptr && !handFrom.empty();
  const auto handOutHere = [&] {
    if (handOut) std::memcpy(handTo, handFrom.data(), handFrom.size());
    handOut = false;
  };
  if (!handOver || SecondSet == nullptr) {
    if (finisher != nullptr) SettleRender(finisher);
    handOutHere();
    for (std::size_t b = 0; b < blocks; ++b) RenderBuffer(blockAt(b));
    return;
  }
  // A block the call before left finishing is the one before this call's
  // first: it finishes while that is mixed, in the other set.
  const std::int8_t before = Ahead.Set;
  Ahead.Set = -1;
  // Every block handed to the finisher is finished, and the engine's state
  // back in its first set, when the render leaves (whichever way it leaves),
  // but for the block ahead once all went well: SettleRender's.
  struct TScope {
    TMiniMOD& Engine;
    TModFinisher& Finisher;
    std::uint8_t LastSet = 0;  // the set of the block mixed last
    bool LeaveAhead = false;   // the block ahead is with the finisher
    TScope(TMiniMOD& engine, TModFinisher& f) : Engine(engine), Finisher(f) {}
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;
    ~TScope() {
      if (LeaveAhead) {
        Engine.Ahead.Set = static_cast<std::int8_t>(LastSet);
        return;
      }
      Finisher.Wait();
      Engine.SettleSets(LastSet);
    }
  } scope(*this, *finisher);
  // The sets take turns: an even count starts in the second, so that the
  // last block is mixed into the first and its plain mix stays there (or
  // SettleSets moves it there).
  if (before >= 0)
    scope.LastSet = static_cast<std::uint8_t>(before);  // MixSet is the other one
  else if (blocks % 2 == 0)
    MixSet = 1;
  if (paula && before < 0 && MixSet == 1) {
    // The corrections carried on for the next block are at the start of the
    // model's own lanes: the first block goes into the second set's.
    for (std::size_t side = 0; side < 2; ++side) CopyLaneStarts(SetLanes(0, side), SetLanes(1, side));
  }
  // Where each channel's level may sound, for SplitSides: taken from the
  // model's levels when the split begins (its steps were all added on this
  // thread), then carried on from the steps written down.
  std::array<std::uint8_t, kModMaxChannels + 1> levels{};
  const auto levelsNow = [&] {
    for (std::size_t c = 0; c < levels.size(); ++c)
      levels[c] = static_cast<std::uint8_t>((Paula.LastLeft[c] != 0 ? 1 : 0) | (Paula.LastRight[c] != 0 ? 2 : 0));
  };
  bool splitSteps = false;
  bool rightPosted = false;                            // the job posted last adds the right side's steps
  std::array<std::int8_t, kModMaxChannels + 1> sides;  // each channel's side in the split block before, or -1
  sides.fill(-1);
  if (before >= 0) {
    splitSteps = Ahead.Split;
    rightPosted = Ahead.Right;
    sides = Ahead.Sides;
    levels = Ahead.Levels;
  }
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::span<std::uint8_t> block = blockAt(b);
    const TModStepWork* right = nullptr;
    if (paula && splitSteps) {
      // The steps written down, then each side's on a thread of its own
      // where every voice sounds on one side only (the songs pan hard): the
      // left side's here, beside the finisher's block before, the right
      // side's by the finisher, before this block's end. Each side's lanes
      // stay with one thread and take their steps in the order written.
      std::vector<TModStepEvent>& events = SecondSet->Events[MixSet];
      MixBlock(nullptr, &events);
      scope.LastSet = MixSet;
      TModStepWork steps;
      steps.Paula = &Paula;
      steps.Events = &events;
      steps.Lanes = MixLanes();
      steps.ChannelSide = sides;
      if (SplitSides(events, levels, steps.ChannelSide)) {
        sides = steps.ChannelSide;
        TModStepWork& other = SecondSet->RightSteps[MixSet];
        other = steps;
        other.Side = 1;
        other.CarryTo = SetLanes(MixSet ^ 1, 1);
        steps.Side = 0;
        right = &other;
      } else {
        finisher->Wait();  // the right side's lanes may still be the finisher's
        sides.fill(-1);
      }
      RunModStepWork(steps);
    } else {
      // The steps added as the voices are mixed, beside the finisher's end
      // of the block before (once it has added the right side's steps, if
      // it had them); their plain mix left for the finisher.
      if (rightPosted) finisher->Wait();
      sides.fill(-1);
      MixBlock(paula ? &SecondSet->Runs[MixSet] : nullptr);
      scope.LastSet = MixSet;
    }
    // A thread a side pays only where the steps clearly outweigh a block's
    // end, which the finisher then has as well. Measured on a two-core
    // machine: split at every block, a four-voice song (about one sample
    // value crossed a frame) was slower; a sixteen-voice one (about four)
    // split from here was a little faster. The block just mixed tells for
    // the next.
    const bool wasSplit = splitSteps;
    splitSteps = BlockStepValues >= kSplitStepValues * std::uint64_t{kModBufferFrames};
    if (paula && splitSteps && !wasSplit) levelsNow();  // from here on they follow the steps written down
    // The finisher still has the block before, in the other set (or this
    // one's filter states, which the block's end carries on).
    if (!FinishesAlone()) {
      finisher->Wait();
      handOutHere();
      if (right != nullptr) {
        SecondSet->RightSteps[MixSet].CarryTo = nullptr;  // carried on in place by the block's end here
        RunModStepWork(*right);
      }
      rightPosted = false;
      sides.fill(-1);
      FinishBlock(block);
      continue;
    }
    TModBlockJob job = BlockJob(block.data());
    job.Steps = right;
    if (handOut) {
      job.HandFrom = handFrom;
      job.HandTo = handTo;
      handOut = false;
    }
    finisher->Wait();
    if (paula) {
      // The corrections past this block's end start the other set's lanes
      // (whose block before is finished now); the finisher clears these. The
      // right side's, where the finisher adds its steps, it carries on itself.
      for (std::size_t side = 0; side < (right != nullptr ? 1u : 2u); ++side)
        CarryLanesOn(job.Lanes[side], SetLanes(MixSet ^ 1, side));
      job.ZeroTail = true;
    }
    finisher->Post(job);
    rightPosted = right != nullptr;
    MixSet ^= 1;
    if (more && b + 1 == blocks) {
      scope.LeaveAhead = true;
      Ahead.Right = rightPosted;
      Ahead.Split = splitSteps;
      Ahead.Sides = sides;
      Ahead.Levels = levels;
    }
  }
}

void TMiniMOD::SettleSets(std::uint8_t lastSet) {
  // Under the Amiga model the corrections carried on for the next block are
  // at the start of the set it would be mixed into, MixSet's: back to the
  // start of the model's own lanes, where RenderBuffer takes them up.
  if (MixSet == 1 && SoundOptions.Amiga != TModAmiga::kOff)
    for (std::size_t side = 0; side < 2; ++side) CopyLaneStarts(SetLanes(1, side), SetLanes(0, side));
  if (lastSet == 1) {
    MixLeft = SecondSet->MixLeft;
    MixRight = SecondSet->MixRight;
  }
  MixSet = 0;
  PlainRuns = nullptr;
  StepEvents = nullptr;
}

}  // namespace quelm

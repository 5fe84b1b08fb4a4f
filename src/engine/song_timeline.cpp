/*
 * Steps the replay tick by tick without keeping any audio, noting the output frame at which each
 * row is read, until a row comes round again or the limit is passed. The resulting timeline is
 * plain data, and the lookups below answer from it without touching the replay.
 */
#include "engine/song_timeline.h"

#include <algorithm>
#include <bitset>
#include <memory>

#include "engine/minimod.h"

namespace quelm {

TModTimeline SongTimeline(std::span<const std::uint8_t> image, std::uint32_t sampleRate, std::uint64_t limitFrames,
                          TModReplay replay, bool strict, std::uint8_t startOrder) {
  auto m = std::make_unique<TMiniMOD>();
  m->Replay = replay;
  m->StrictLoad = strict;
  if (!m->SetFormat(sampleRate, true, true) || !m->LoadModule(image)) return {};
  return WalkSong(*m, limitFrames, startOrder);
}

TModTimeline WalkSong(TMiniMOD& song, std::uint64_t limitFrames, std::uint8_t startOrder) {
  TModTimeline out;
  TMiniMOD* m = &song;
  if (!m->StartAt(startOrder)) return out;
  std::bitset<256 * kModRows> played;
  std::uint64_t frame = 0;
  while (frame <= limitFrames) {
    // A row read again while a pattern loop runs is part of the song.
    const bool looping =
        std::any_of(m->Channels.begin(), m->Channels.end(), [](const TModChannel& ch) { return ch.LoopActive; });
    // The loop flags are sampled before this call because the tick itself may change them.
    m->ProcessTick();
    if (m->RowRead) {
      // One bit per order and row; masking the row keeps the index inside its order's block.
      const std::size_t key = std::size_t{m->RowReadOrder} * kModRows + (m->RowReadRow & (kModRows - 1));
      if (played[key] && !looping) {
        out.EndFrame = frame;
        out.Complete = true;
        // Pattern loops can list a row several times, so the earliest entry is taken.
        const auto first = std::find_if(out.Rows.begin(), out.Rows.end(), [&](const TModRowTime& r) {
          return r.Order == m->RowReadOrder && (r.Row & (kModRows - 1)) == (m->RowReadRow & (kModRows - 1));
        });
        out.LoopFrame = first == out.Rows.end() ? 0 : first->Frame;
        return out;
      }
      played[key] = true;
      out.Rows.push_back({frame, m->RowReadOrder, m->RowReadRow});
    }
    // Added after the row is stored, so a row carries the frame where its tick starts.
    frame += m->SamplesPerTick;
  }
  out.EndFrame = frame;
  return out;
}

std::uint64_t PlayFrames(const TModTimeline& timeline, std::uint32_t loops) {
  if (!timeline.Complete || loops <= 1) return timeline.EndFrame;
  // With EndFrame 1000, LoopFrame 200 and 3 loops: 1000 + 2 x 800 = 2600.
  return timeline.EndFrame + std::uint64_t{loops - 1} * (timeline.EndFrame - timeline.LoopFrame);
}

std::uint64_t OrderFrame(const TModTimeline& timeline, std::uint8_t order) {
  const auto at =
      std::find_if(timeline.Rows.begin(), timeline.Rows.end(), [&](const TModRowTime& r) { return r.Order == order; });
  return at == timeline.Rows.end() ? timeline.EndFrame : at->Frame;
}

TModRowTime RowAt(const TModTimeline& timeline, std::uint64_t frame) {
  // Needs Rows in ascending frame order, which the walk guarantees. With rows at 0, 100 and 200,
  // frame 100 finds 200 and steps back to 100.
  const auto after = std::upper_bound(timeline.Rows.begin(), timeline.Rows.end(), frame,
                                      [](std::uint64_t f, const TModRowTime& r) { return f < r.Frame; });
  return after == timeline.Rows.begin() ? TModRowTime{} : *(after - 1);
}

}  // namespace quelm

#include "engine/song_timeline.h"

#include <algorithm>
#include <bitset>
#include <memory>

#include "engine/minimod.h"

namespace quelm {

TModTimeline SongTimeline(std::span<const std::uint8_t> image, std::uint32_t sampleRate, std::uint64_t limitFrames,
                          TModReplay replay, bool strict) {
  auto m = std::make_unique<TMiniMOD>();
  m->Replay = replay;
  m->StrictLoad = strict;
  if (!m->SetFormat(sampleRate, true, true) || !m->LoadModule(image)) return {};
  return WalkSong(*m, limitFrames);
}

TModTimeline WalkSong(TMiniMOD& song, std::uint64_t limitFrames) {
  TModTimeline out;
  TMiniMOD* m = &song;
  m->ResetReplay();
  std::bitset<256 * kModRows> played;
  std::uint64_t frame = 0;
  while (frame <= limitFrames) {
    // A row read again while a pattern loop runs is part of the song.
    const bool looping =
        std::any_of(m->Channels.begin(), m->Channels.end(), [](const TModChannel& ch) { return ch.LoopActive; });
    m->ProcessTick();
    if (m->RowRead) {
      const std::size_t key = std::size_t{m->RowReadOrder} * kModRows + (m->RowReadRow & (kModRows - 1));
      if (played[key] && !looping) {
        out.EndFrame = frame;
        out.Complete = true;
        return out;
      }
      played[key] = true;
      out.Rows.push_back({frame, m->RowReadOrder, m->RowReadRow});
    }
    frame += m->SamplesPerTick;
  }
  out.EndFrame = frame;
  return out;
}

TModRowTime RowAt(const TModTimeline& timeline, std::uint64_t frame) {
  const auto after = std::upper_bound(timeline.Rows.begin(), timeline.Rows.end(), frame,
                                      [](std::uint64_t f, const TModRowTime& r) { return f < r.Frame; });
  return after == timeline.Rows.begin() ? TModRowTime{} : *(after - 1);
}

}  // namespace quelm

/*
 * Steps the replay engine tick by tick, without rendering sound, and notes the frame at which each
 * row starts. The walk ends at the first row met again while no channel is looping, or once the
 * frame count passes the limit. RowAt searches that list, which is in frame order.
 */
#include "player/song_timeline.h"

#include <algorithm>
#include <bitset>
#include <memory>

#include "player/minimod.h"

namespace quelm {

TModTimeline SongTimeline(std::span<const std::uint8_t> image, std::uint32_t sampleRate, std::uint64_t limitFrames) {
  TModTimeline out;
  auto m = std::make_unique<TMiniMOD>();
  if (!m->SetFormat(sampleRate, true, true) || !m->LoadModule(image)) return out;
  m->ResetReplay();
  std::bitset<256 * kModRows> played;
  std::uint64_t frame = 0;
  while (frame <= limitFrames) {
    // Will this tick read a row? Then find which one, as the replay will.
    if (m->Tick + 1 >= m->Speed * (m->PatternDelay + 1)) {
      unsigned order = m->OrderPosition, row = m->Row;
      if (row >= kModRows) ++order, row = 0;
      if (order >= m->SongLength) order = m->RestartPosition, row = 0;
      order &= 0xFF;
      const bool looping = std::any_of(m->Channels.begin(), m->Channels.end(),
                                       [](const TModChannel& ch) { return ch.LoopActive != 0; });
      const std::size_t key = order * kModRows + row;
      // Rows repeated by an active loop are listed again, not taken for the song's end.
      if (played[key] && !looping) {
        out.EndFrame = frame;
        out.Complete = true;
        return out;
      }
      played[key] = true;
      out.Rows.push_back({frame, static_cast<std::uint8_t>(order), static_cast<std::uint8_t>(row)});
    }
    m->ProcessTick();
    frame += m->SamplesPerTick;
  }
  out.EndFrame = frame;
  return out;
}

TModRowTime RowAt(const TModTimeline& timeline, std::uint64_t frame) {
  // With rows at frames 0 and 100, frame 99 gives the first and frame 100 the second.
  const auto after = std::upper_bound(timeline.Rows.begin(), timeline.Rows.end(), frame,
                                      [](std::uint64_t f, const TModRowTime& r) { return f < r.Frame; });
  return after == timeline.Rows.begin() ? TModRowTime{} : *(after - 1);
}

}  // namespace quelm

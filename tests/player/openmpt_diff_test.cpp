// Compared with libopenmpt on a fixture that uses only plain effects: where
// each note starts and its pitch, not the samples themselves. Periods here
// count a 3,579,545 Hz clock and libopenmpt's the PAL 3,546,895 Hz one, so
// every pitch is expected about 0.92% higher; our song also starts five ticks
// later, so onsets are compared relative to the first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <vector>

#include "fixture_modules.h"
#include "player_test_util.h"

namespace quelm::testing {
namespace {

constexpr int kRate = 44'100;

struct Note {
  std::size_t onset;  // first audible frame after a silence
  double hz;          // from the rising zero crossings inside the note
};

std::vector<Note> FindNotes(const std::vector<std::int16_t>& mono) {
  constexpr int kAudible = 50;
  constexpr std::size_t kSilence = 2000;  // frames of quiet that part two notes
  std::vector<Note> notes;
  std::size_t quiet = kSilence;
  std::size_t i = 0;
  while (i < mono.size()) {
    if (std::abs(mono[i]) < kAudible) {
      ++quiet;
      ++i;
      continue;
    }
    if (quiet < kSilence) {
      quiet = 0;
      ++i;
      continue;
    }
    // A note from i to its last audible frame before the next long silence.
    const std::size_t onset = i;
    std::size_t last = i;
    std::size_t run = 0;
    for (; i < mono.size() && run < kSilence; ++i) {
      if (std::abs(mono[i]) >= kAudible) {
        last = i;
        run = 0;
      } else {
        ++run;
      }
    }
    std::vector<std::size_t> rising;
    for (std::size_t f = onset + 500; f + 500 < last; ++f)
      if (mono[f - 1] < 0 && mono[f] >= 0) rising.push_back(f);
    const double hz = rising.size() > 2 ? static_cast<double>(rising.size() - 1) * kRate /
                                              static_cast<double>(rising.back() - rising.front())
                                        : 0;
    notes.push_back({onset, hz});
    quiet = run;
  }
  return notes;
}

std::vector<std::int16_t> RenderOurs(const std::vector<std::uint8_t>& image, std::size_t frames) {
  auto m = std::make_unique<TMiniMOD>();
  EXPECT_TRUE(m->SetFormat(kRate, false, true));
  EXPECT_TRUE(m->LoadModule(image));
  m->ResetReplay();
  std::vector<std::uint8_t> block(m->BufferBytes);
  std::vector<std::int16_t> mono;
  while (mono.size() < frames) {
    m->RenderBuffer(block);
    for (std::size_t f = 0; f < kModBufferFrames; ++f)
      mono.push_back(static_cast<std::int16_t>(block[2 * f] | (block[2 * f + 1] << 8)));
  }
  mono.resize(frames);
  return mono;
}

std::vector<std::int16_t> RenderPeer(const std::vector<std::uint8_t>& image) {
  std::ostringstream log;
  openmpt::module mod(image, log);
  mod.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 1);
  mod.set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH, 0);
  mod.ctl_set_boolean("render.resampler.emulate_amiga", false);
  mod.ctl_set_text("play.at_end", "stop");
  std::vector<std::int16_t> mono;
  std::vector<std::int16_t> chunk(4096);
  for (std::size_t n; (n = mod.read(kRate, chunk.size(), chunk.data())) > 0;)
    mono.insert(mono.end(), chunk.begin(), chunk.begin() + static_cast<long>(n));
  return mono;
}

TEST(PeerComparison, NoteOnsetsAndPitchesMatchLibopenmpt) {
  const std::vector<std::uint8_t> image = PlainSong().Build();
  const std::vector<std::int16_t> peer = RenderPeer(image);
  // Ours starts five ticks (4,410 frames) later; stop before the song repeats.
  const std::vector<std::int16_t> ours = RenderOurs(image, peer.size() + 4410);
  const std::vector<Note> a = FindNotes(ours);
  const std::vector<Note> b = FindNotes(peer);
  ASSERT_EQ(a.size(), 8u);
  ASSERT_EQ(b.size(), 8u);
  const double clockRatio = 3'579'545.0 / 3'546'895.0;
  // The tick that reads a tempo change already runs at the new tempo here;
  // libopenmpt, like ProTracker's timer, starts it on the next tick. Between
  // the change to 150 (ticks of 735 frames) and the one back to 125 its notes
  // come one tick's difference later.
  const long kPeerLag[8] = {0, 0, 0, 147, 147, 147, 147, 0};
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    const long ourOffset = static_cast<long>(a[i].onset - a[0].onset);
    const long peerOffset = static_cast<long>(b[i].onset - b[0].onset);
    // A new note sounds from its first whole step: a few frames of slack.
    EXPECT_LE(std::labs(ourOffset + kPeerLag[i] - peerOffset), 12) << ourOffset << " vs " << peerOffset;
    EXPECT_NEAR(a[i].hz / b[i].hz, clockRatio, 0.002) << a[i].hz << " Hz vs " << b[i].hz << " Hz";
  }
  EXPECT_LE(std::labs(static_cast<long>(a[0].onset) - 4410), 12);
  EXPECT_LE(b[0].onset, 12u);
}

}  // namespace
}  // namespace quelm::testing

// Helpers shared by the player's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "mod_writer.h"
#include "player/minimod.h"

namespace quelm::testing {

// A player (on the heap: the record holds the 64 KiB mix buffer) with the
// song loaded and the replay reset as Play leaves it.
inline std::unique_ptr<TMiniMOD> LoadSong(const ModWriter& w) {
  auto m = std::make_unique<TMiniMOD>();
  EXPECT_TRUE(m->LoadModule(w.Build())) << m->DescribeRefusal();
  m->ResetReplay();
  return m;
}

inline void RunTicks(TMiniMOD& m, int n) {
  for (int i = 0; i < n; ++i) m.ProcessTick();
}

// After ResetReplay the first row is read on the sixth tick.
inline void RunToFirstRow(TMiniMOD& m) { RunTicks(m, 6); }

}  // namespace quelm::testing

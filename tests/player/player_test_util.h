// Helpers shared by the player's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "mod_writer.h"
#include "engine/minimod.h"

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

// The shared folder of real modules (QUELM_MODULES_DIR overrides it); tests
// skip when it is missing.
inline std::filesystem::path ModulesDir() {
  if (const char* env = std::getenv("QUELM_MODULES_DIR"); env != nullptr && std::filesystem::is_directory(env))
    return env;
  return std::filesystem::path(QUELM_SOURCE_DIR) / ".." / "shared" / "modules";
}

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quelm::testing

// minimod_fixtures DIR: writes the fixture modules of the tests into DIR.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "container_writer.h"
#include "fixture_modules.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: minimod_fixtures DIR\n");
    return 2;
  }
  const std::filesystem::path dir(argv[1]);
  std::filesystem::create_directories(dir);
  auto files = quelm::testing::SeedModules();
  // The forms forgiving loading unpacks, small: the fuzzer's way into their decoders.
  const quelm::testing::ModWriter plain = quelm::testing::PlainSong();
  files.emplace_back("plain.pp", quelm::testing::PowerPack(plain.Build()));
  files.emplace_back("plain.pt36", quelm::testing::ProTrackerIff(plain.Build()));
  files.emplace_back("delta.mod", quelm::testing::WithDeltaPackedSample(plain, 2));
  for (const auto& [name, image] : files) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) {
      std::fprintf(stderr, "minimod_fixtures: cannot write %s\n", (dir / name).c_str());
      return 2;
    }
  }
  return 0;
}

// peer_survey DIR...: every module in the folders played by minimod with the
// rules the file chooses and compared with its peer (peer_compare.h), one line
// each: the tracker, match or not, and what differs.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "peer_compare.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc < 2) {
    std::fprintf(stderr, "usage: peer_survey DIR...\n");
    return 2;
  }
  int matched = 0, total = 0;
  for (int a = 1; a < argc; ++a) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(argv[a]))
      if (entry.is_regular_file() && entry.path().extension() != ".md" && entry.path().extension() != ".tsv")
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const quelm::testing::ModuleReport r = quelm::testing::CompareWithPeer(image);
      ++total;
      if (r.matches) ++matched;
      std::printf("%-36s %-22s %-10s %s %s\n", file.filename().string().c_str(), r.tracker.c_str(), r.peer.c_str(),
                  r.matches ? "match" : "OFF  ", r.symptom.c_str());
      std::fflush(stdout);
    }
  }
  std::printf("%d of %d modules match their peer\n", matched, total);
  return 0;
}

// What a container decoder hands the module loader: the module image it
// holds, or one line saying why there is none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quelm {

struct TModUnpacked {
  std::vector<std::uint8_t> Image;
  std::string Error;  // empty when Image holds the module
  bool Ok() const { return Error.empty(); }
  static TModUnpacked Failed(std::string why) { return {{}, std::move(why)}; }
};

}  // namespace quelm

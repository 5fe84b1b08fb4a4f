// Module text (titles, sample names) is 8-bit Amiga text: read as Latin-1 so
// that any bytes give valid UTF-8, for minimod's JSON and libminimod alike.
#pragma once

#include <string>
#include <string_view>

namespace quelm {

inline std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

}  // namespace quelm

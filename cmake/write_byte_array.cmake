# quelm_write_byte_array(<hex> <symbol> <source> <out_h> <out_cpp> [<note>])
# Script-mode helper: writes <out_h> declaring
#   namespace quelm::assets { std::span<const std::uint8_t> <symbol>(); }
# and <out_cpp> defining it over the bytes given as a lower-case hex string.
# <note>, when given, is a comment line put above the declaration.
function(quelm_write_byte_array hex symbol source out_h out_cpp)
  set(note "")
  if(ARGC GREATER 5)
    set(note "// ${ARGV5}\n")
  endif()
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of 32 bytes keep compilers and diffs happy.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
  if(size EQUAL 0)
    set(bytes "0")
    set(array_size 1)
  else()
    set(array_size ${size})
  endif()
  file(WRITE ${out_h} "// Generated from ${source}; do not edit.
#pragma once
#include <cstdint>
#include <span>

namespace quelm::assets {
${note}inline constexpr std::size_t ${symbol}_size = ${size};
std::span<const std::uint8_t> ${symbol}();
}  // namespace quelm::assets
")
  file(WRITE ${out_cpp} "// Generated from ${source}; do not edit.
#include \"${symbol}.h\"

namespace quelm::assets {
namespace {
const std::uint8_t kData[${array_size}] = {
${bytes}
};
}  // namespace
std::span<const std::uint8_t> ${symbol}() { return {kData, ${size}}; }
}  // namespace quelm::assets
")
endfunction()

# Script mode: writes OUT_H and OUT_CPP holding the bytes of INPUT as SYMBOL.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the initialiser into lines of 32 bytes so compilers and diffs stay happy.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
if(size EQUAL 0)
  set(bytes "0")
  set(array_size 1)
else()
  set(array_size ${size})
endif()
file(WRITE ${OUT_H} "// Generated from ${INPUT}; do not edit.
#pragma once
#include <cstdint>
#include <span>

namespace quelm::assets {
inline constexpr std::size_t ${SYMBOL}_size = ${size};
std::span<const std::uint8_t> ${SYMBOL}();
}  // namespace quelm::assets
")
file(WRITE ${OUT_CPP} "// Generated from ${INPUT}; do not edit.
#include \"${SYMBOL}.h\"

namespace quelm::assets {
namespace {
const std::uint8_t kData[${array_size}] = {
${bytes}
};
}  // namespace
std::span<const std::uint8_t> ${SYMBOL}() { return {kData, ${size}}; }
}  // namespace quelm::assets
")

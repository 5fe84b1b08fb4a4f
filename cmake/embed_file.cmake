# Script mode: writes OUT_H and OUT_CPP holding the bytes of INPUT as SYMBOL.
include(${CMAKE_CURRENT_LIST_DIR}/write_byte_array.cmake)
file(READ ${INPUT} hex HEX)
quelm_write_byte_array("${hex}" ${SYMBOL} ${INPUT} ${OUT_H} ${OUT_CPP})

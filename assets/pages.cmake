# The text pages: pages.txt (13 lines of exactly 80 characters per page) becomes
# the byte string the rasteriser reads, embedded as quelm::assets::writer_text():
# every line followed by byte 1, a byte 2 after every 13th line, one byte 0 at
# the end. The build refuses a file that breaks those limits or uses a
# character that charorder.txt does not hold, naming the line.
#
# This file serves twice: included by assets/CMakeLists.txt it adds the build
# rule, run with cmake -P it does the conversion.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(writer_text_dir ${CMAKE_BINARY_DIR}/generated/assets)
  add_custom_command(
    OUTPUT ${writer_text_dir}/writer_text.h ${writer_text_dir}/writer_text.cpp
    COMMAND ${CMAKE_COMMAND} -DPAGES=${CMAKE_CURRENT_LIST_DIR}/pages.txt
            -DORDER=${CMAKE_CURRENT_LIST_DIR}/charorder.txt
            -DOUT_H=${writer_text_dir}/writer_text.h -DOUT_CPP=${writer_text_dir}/writer_text.cpp
            -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/pages.txt ${CMAKE_CURRENT_LIST_DIR}/charorder.txt ${CMAKE_CURRENT_LIST_FILE}
            ${QUELM_WRITE_BYTE_ARRAY}
    COMMENT "Converting pages.txt into the page text"
    VERBATIM)
  target_sources(quelm_assets PRIVATE ${writer_text_dir}/writer_text.cpp ${writer_text_dir}/writer_text.h)
  return()
endif()

cmake_minimum_required(VERSION 3.20)  # keeps empty list elements: an empty line is a line
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/write_byte_array.cmake)
set(kLineLength 80)
set(kLinesPerPage 13)
get_filename_component(pages_name ${PAGES} NAME)
get_filename_component(order_name ${ORDER} NAME)

# The glyph order: 95 characters, a trailing line end is not part of it.
file(READ ${ORDER} order_hex HEX)
string(REGEX REPLACE "(0d)?0a$" "" order_hex "${order_hex}")
string(LENGTH "${order_hex}" order_len)
if(NOT order_len EQUAL 190)
  math(EXPR order_chars "${order_len} / 2")
  message(FATAL_ERROR "${order_name}: ${order_chars} characters, the glyph order holds 95")
endif()
string(REGEX REPLACE "(..)" "\\1|" order_alternatives "${order_hex}")
string(REGEX REPLACE "\\|$" "" order_alternatives "${order_alternatives}")

# Each byte as ",xx" so that splitting at line ends cannot cut a byte in two.
file(READ ${PAGES} pages_hex HEX)
string(REGEX REPLACE "(..)" ",\\1" pages_bytes "${pages_hex}")
string(REGEX REPLACE ",0a$" "" pages_bytes "${pages_bytes}")  # the last line's line end
string(REPLACE ",0a" ";" pages_lines "${pages_bytes}")
if(pages_bytes STREQUAL "")
  set(pages_lines "")
endif()

list(LENGTH pages_lines line_count)
math(EXPR whole_pages "${line_count} / ${kLinesPerPage}")
math(EXPR spare_lines "${line_count} % ${kLinesPerPage}")
if(whole_pages EQUAL 0 OR NOT spare_lines EQUAL 0)
  math(EXPR first_spare "${whole_pages} * ${kLinesPerPage} + 1")
  message(FATAL_ERROR "${pages_name}: ${line_count} lines; a page has exactly ${kLinesPerPage} lines, "
                      "so the page that starts at line ${first_spare} is incomplete")
endif()

set(text_hex "")
set(line_number 0)
foreach(line IN LISTS pages_lines)
  math(EXPR line_number "${line_number} + 1")
  if(line MATCHES ",0d$")
    message(FATAL_ERROR "${pages_name} line ${line_number}: ends in a carriage return; "
                        "save the file with plain line ends")
  endif()
  string(LENGTH "${line}" line_len)
  math(EXPR line_chars "${line_len} / 3")
  if(NOT line_chars EQUAL kLineLength)
    message(FATAL_ERROR "${pages_name} line ${line_number}: ${line_chars} characters, "
                        "every line must have exactly ${kLineLength} (pad with spaces)")
  endif()
  if(NOT line MATCHES "^(,(${order_alternatives}))*$")
    # Find the first character the font has no glyph for, for the message.
    foreach(column RANGE 1 ${kLineLength})
      math(EXPR at "${column} * 3 - 2")
      string(SUBSTRING "${line}" ${at} 2 byte)
      if(NOT byte MATCHES "^(${order_alternatives})$")
        message(FATAL_ERROR "${pages_name} line ${line_number}, column ${column}: byte 0x${byte} "
                            "is not in ${order_name}")
      endif()
    endforeach()
  endif()
  string(REPLACE "," "" line_hex "${line}")
  string(APPEND text_hex "${line_hex}01")
  math(EXPR in_page "${line_number} % ${kLinesPerPage}")
  if(in_page EQUAL 0)
    string(APPEND text_hex "02")
  endif()
endforeach()
string(APPEND text_hex "00")

quelm_write_byte_array("${text_hex}" writer_text ${PAGES} ${OUT_H} ${OUT_CPP}
  "The page text: lines of 80 characters each ended by byte 1, byte 2 after every 13th line, byte 0 at the end.")

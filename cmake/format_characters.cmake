# The characters that the kept text writes back as '?' whatever the locale calls printable,
# from the Unicode Character Database that Debian's unicode-data ships: general categories Cf
# (format: bidirectional marks, joiners, tags and the rest of what reorders or hides text), Zl
# and Zp (the line and paragraph separators) from UnicodeData.txt, and the property
# Bidi_Control from PropList.txt. Writes them, as sorted ranges, into format_characters.h in
# the build folder, with the database's version in SALARY_TICKER_UNICODE_VERSION. CMake alone
# reads the files, so a cross build needs no program built for the build machine.
find_file(SALARY_TICKER_UNICODE_DATA UnicodeData.txt PATHS /usr/share/unicode NO_DEFAULT_PATH)
find_file(SALARY_TICKER_PROP_LIST PropList.txt PATHS /usr/share/unicode NO_DEFAULT_PATH)
if(NOT SALARY_TICKER_UNICODE_DATA OR NOT SALARY_TICKER_PROP_LIST)
  salary_ticker_missing("The Unicode Character Database (/usr/share/unicode)" unicode-data run)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${SALARY_TICKER_UNICODE_DATA} ${SALARY_TICKER_PROP_LIST})

# The first line names the version: "# PropList-15.0.0.txt".
file(STRINGS ${SALARY_TICKER_PROP_LIST} version_line LIMIT_COUNT 1)
if(NOT version_line MATCHES "PropList-([0-9.]+)\\.txt")
  message(FATAL_ERROR "${SALARY_TICKER_PROP_LIST} names no Unicode version in its first line")
endif()
set(SALARY_TICKER_UNICODE_VERSION ${CMAKE_MATCH_1})

# UnicodeData.txt lists these categories a code point a line, with no First/Last ranges.
file(STRINGS ${SALARY_TICKER_UNICODE_DATA} category_lines REGEX "^[0-9A-F]+;[^;]*;(Cf|Zl|Zp);")
file(STRINGS ${SALARY_TICKER_PROP_LIST} control_lines
  REGEX "^[0-9A-F]+(\\.\\.[0-9A-F]+)? +; Bidi_Control")
set(codes)
foreach(line IN LISTS category_lines)
  string(REGEX MATCH "^[0-9A-F]+" hex "${line}")
  math(EXPR code "0x${hex}")
  list(APPEND codes ${code})
endforeach()
foreach(line IN LISTS control_lines)
  string(REGEX MATCH "^([0-9A-F]+)(\\.\\.([0-9A-F]+))?" range "${line}")
  set(last_hex ${CMAKE_MATCH_3})
  math(EXPR first "0x${CMAKE_MATCH_1}")
  if(last_hex)
    math(EXPR last "0x${last_hex}")
  else()
    set(last ${first})
  endif()
  foreach(code RANGE ${first} ${last})
    list(APPEND codes ${code})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES codes)
list(SORT codes COMPARE NATURAL)
if(NOT codes)
  message(FATAL_ERROR "no format characters found in ${SALARY_TICKER_UNICODE_DATA}")
endif()

# Consecutive code points as one range.
set(rows)
set(range_count 0)
list(GET codes 0 first)
set(previous ${first})
list(APPEND codes -1)
foreach(code IN LISTS codes)
  math(EXPR next "${previous} + 1")
  if(code EQUAL first)
    continue()
  elseif(code EQUAL next)
    set(previous ${code})
    continue()
  endif()
  math(EXPR first_hex "${first}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR last_hex "${previous}" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND rows "    {${first_hex}, ${last_hex}},\n")
  math(EXPR range_count "${range_count} + 1")
  set(first ${code})
  set(previous ${code})
endforeach()

set(SALARY_TICKER_FORMAT_CHARACTERS_DIR ${CMAKE_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${SALARY_TICKER_FORMAT_CHARACTERS_DIR}/format_characters.h CONTENT
"#pragma once

// Made by cmake/format_characters.cmake from the Unicode Character Database
// ${SALARY_TICKER_UNICODE_VERSION} (UnicodeData.txt and PropList.txt): the code points of
// general categories Cf, Zl and Zp, and those with the property Bidi_Control, as sorted ranges
// that neither overlap nor touch.
#include <array>
#include <cstdint>

struct code_point_range {
  std::uint32_t first;
  std::uint32_t last;
};

inline constexpr const char* format_characters_unicode_version = \"${SALARY_TICKER_UNICODE_VERSION}\";

inline constexpr std::array<code_point_range, ${range_count}> format_characters = {{
${rows}}};
")

# Turns one file into a C++ source that returns its bytes, so the executable carries it.
# Usage: cmake -DINPUT=<file> -DOUTPUT=<source> -DFUNCTION=<name> -P embed_file.cmake
# The bytes become one string literal of \x escapes: compilers read that far faster than
# a brace list of numbers.
if(NOT DEFINED INPUT OR NOT DEFINED OUTPUT OR NOT DEFINED FUNCTION)
  message(FATAL_ERROR "embed_file.cmake needs INPUT, OUTPUT and FUNCTION")
endif()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "embed_file.cmake: ${INPUT} is empty")
endif()
# Two hex digits per byte; 16 bytes per source line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
string(REPEAT "\\\\x[0-9a-f][0-9a-f]" 16 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "\\1\"\n    \"" escaped "${escaped}")
get_filename_component(input_name "${INPUT}" NAME)

file(WRITE "${OUTPUT}.tmp"
"// Generated from ${input_name} at build time; edit the file, not this source.
#include <span>

std::span<const unsigned char> ${FUNCTION}();

std::span<const unsigned char> ${FUNCTION}() {
    static const unsigned char bytes[] =
    \"${escaped}\";
    // The literal's closing NUL is not part of the file.
    return {bytes, sizeof(bytes) - 1};
}
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

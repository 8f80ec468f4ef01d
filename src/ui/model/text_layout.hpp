#pragma once
// Breaking text into the lines it is drawn as: at every line feed, and, when
// a width is given, between words so that each line fits (a word wider than
// the line is broken between characters). Blanks at a wrapped line's end are
// not measured. Pure: the width of a text comes from the caller.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

using MeasureText = std::function<float(std::string_view)>;

// maxWidth <= 0 means no wrapping. A carriage return before a line feed is
// dropped; a final line feed does not start another line.
std::vector<std::string> breakLines(std::string_view text, float maxWidth,
                                    const MeasureText& measure);

#pragma once
// The About text as the overlay shows it: split at line feeds, at most 29
// lines from the scroll position on. Pure text arithmetic.

#include <cstdint>
#include <string>
#include <string_view>

// The About lines shown at a scroll position (each followed by a line feed),
// and the number of lines of the whole text. A last line without a line
// feed counts; nothing after a final line feed does.
struct AboutPage {
    std::string visibleText;
    std::int32_t lineCount = 0;
};
AboutPage aboutPage(std::string_view aboutText, std::int32_t aboutScroll);

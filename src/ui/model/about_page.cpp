/*
 * Splits the About text at line feeds, numbering lines from 1, keeps those past the scroll
 * position and counts every line.
 */
#include "ui/model/about_page.hpp"

namespace {

// Line n is shown when n > scroll and n - scroll < this.
constexpr std::int32_t shownLinesLimit = 30;

}  // namespace

AboutPage aboutPage(std::string_view aboutText, std::int32_t aboutScroll) {
    AboutPage page;
    std::size_t position = 0;
    std::int32_t number = 0;
    while (position < aboutText.size()) {
        std::size_t feed = aboutText.find('\n', position);
        if (feed == std::string_view::npos) {
            feed = aboutText.size();
        }
        ++number;
        if (number > aboutScroll && number - aboutScroll < shownLinesLimit) {
            page.visibleText.append(aboutText.substr(position, feed - position));
            page.visibleText.push_back('\n');
        }
        // A final line feed moves position to the end, so nothing after it counts; empty text
        // gives 0 lines.
        position = feed + 1;
    }
    page.lineCount = number;
    return page;
}

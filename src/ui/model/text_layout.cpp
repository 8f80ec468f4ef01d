/*
 * Splits text into display lines. breakLines cuts the text at line feeds, and wrapParagraph fills
 * each piece word by word against the measuring callback. breakWord splits a word wider than a
 * line one UTF-8 character at a time. Widths are measured with trailing blanks removed, and lines
 * are stored without them.
 */
#include "ui/model/text_layout.hpp"

namespace {

// Length of the UTF-8 sequence that begins with this byte (1 for a stray
// continuation byte, so the walk always advances).
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

void trimTrailingBlanks(std::string& line) {
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
}

// Appends a word too wide for any line, character by character.
void breakWord(std::string_view word, float maxWidth, const MeasureText& measure,
               std::string& current, std::vector<std::string>& lines) {
    std::size_t position = 0;
    while (position < word.size()) {
        // The min keeps a sequence that is cut short at the word's end inside the word.
        const std::size_t length = std::min(
            sequenceLength(static_cast<unsigned char>(word[position])), word.size() - position);
        const std::string_view character = word.substr(position, length);
        std::string candidate = current;
        candidate.append(character);
        // A new line starts only when the current one is not empty, so a single character wider
        // than maxWidth still gets a line and the walk always advances.
        if (!current.empty() && measure(candidate) > maxWidth) {
            lines.push_back(current);
            current.assign(character);
        } else {
            current = std::move(candidate);
        }
        position += length;
    }
}

void wrapParagraph(std::string_view paragraph, float maxWidth, const MeasureText& measure,
                   std::vector<std::string>& lines) {
    std::string current;
    std::size_t position = 0;
    bool first = true;
    // The loop runs while position ≤ size, so the word after the last blank is handled; an empty
    // paragraph yields one empty line.
    while (position <= paragraph.size()) {
        std::size_t blank = paragraph.find(' ', position);
        if (blank == std::string_view::npos) {
            blank = paragraph.size();
        }
        const std::string_view word = paragraph.substr(position, blank - position);
        std::string candidate = current;
        // A blank goes before every word but the first. A run of blanks gives empty words, so the
        // blanks stay inside a line.
        if (!first) {
            candidate.push_back(' ');
        }
        candidate.append(word);
        std::string measured = candidate;
        trimTrailingBlanks(measured);
        std::string held = current;
        trimTrailingBlanks(held);
        // Example, with measure counting bytes and maxWidth 10: "aaa bbbb" (8) fits, but adding "
        // cc" gives 11, so "aaa bbbb" is pushed and "cc" starts the next line.
        if (measured.empty() || measure(measured) <= maxWidth) {
            current = std::move(candidate);
        } else if (!held.empty()) {
            lines.push_back(held);
            current.clear();
            if (measure(word) <= maxWidth) {
                current.assign(word);
            } else {
                breakWord(word, maxWidth, measure, current, lines);
            }
        } else {
            // The line so far holds only blanks, so they are kept together with the separator and
            // the long word is broken onto them.
            current = candidate.substr(0, candidate.size() - word.size());
            breakWord(word, maxWidth, measure, current, lines);
        }
        first = false;
        position = blank + 1;
    }
    trimTrailingBlanks(current);
    lines.push_back(current);
}

}  // namespace

std::vector<std::string> breakLines(std::string_view text, float maxWidth,
                                    const MeasureText& measure) {
    std::vector<std::string> lines;
    std::size_t position = 0;
    while (position <= text.size()) {
        std::size_t feed = text.find('\n', position);
        const bool last = feed == std::string_view::npos;
        if (last) {
            feed = text.size();
        }
        std::string_view paragraph = text.substr(position, feed - position);
        // A carriage return before a line feed is dropped along with the feed.
        if (!paragraph.empty() && paragraph.back() == '\r') {
            paragraph.remove_suffix(1);
        }
        // When the text ends in a line feed, the empty piece after it adds no line; an empty text
        // (position 0) still gives one empty line.
        if (last && paragraph.empty() && position > 0) {
            break;  // the text ended with a line feed
        }
        // A width of zero or less turns wrapping off, and each paragraph becomes one line as it
        // is.
        if (maxWidth > 0) {
            wrapParagraph(paragraph, maxWidth, measure, lines);
        } else {
            lines.emplace_back(paragraph);
        }
        if (last) {
            break;
        }
        position = feed + 1;
    }
    return lines;
}

/*
 * Checks breakLines, which splits text at line feeds and, for a nonzero width, wraps between words
 * or, failing that, between characters. Each candidate line is measured with a function the caller
 * supplies.
 */
#include "ui/model/text_layout.hpp"

#include <gtest/gtest.h>

namespace {

// Every character is 10 pixels wide.
float tenPerCharacter(std::string_view text) {
    return static_cast<float>(text.size()) * 10.0f;
}

// Each line is wrapped in brackets so that empty lines stay visible; empty text yields one empty
// line, "[]".
std::string joined(const std::vector<std::string>& lines) {
    std::string result;
    for (const std::string& line : lines) {
        result += "[" + line + "]";
    }
    return result;
}

TEST(BreakLines, LinesBreakAtFeedsAndBetweenWords) {
    const struct {
        const char* name;
        const char* text;
        float width;
        const char* expected;
    } cases[] = {
        {"two lines, no wrapping", "There is no internet connection!\nTry again later.", 0,
         "[There is no internet connection!][Try again later.]"},
        {"CR LF counts as one break", "a\r\nb", 0, "[a][b]"},
        {"a final feed adds no line", "a\nb\n", 0, "[a][b]"},
        {"an empty line in the middle stays", "a\n\nb", 0, "[a][][b]"},
        {"words wrap to the width", "one two three", 70, "[one two][three]"},
        {"blanks at the break are not measured", "abcdefg hij", 70, "[abcdefg][hij]"},
        {"a word wider than the line breaks between characters", "abcdefghij", 40,
         "[abcd][efgh][ij]"},
        {"a long word after a short one moves down first", "ab abcdefghij", 50,
         "[ab][abcde][fghij]"},
        {"empty text draws nothing", "", 100, "[]"},
    };
    // At ten pixels per character, "one two" measures exactly 70 and still fits. "abcdefg " would
    // measure 80, so the blank at the break is not counted and "abcdefg" stays whole. A width of 0
    // leaves lines unwrapped.
    for (const auto& c : cases) {
        EXPECT_EQ(joined(breakLines(c.text, c.width, tenPerCharacter)), c.expected) << c.name;
    }
}

TEST(BreakLines, MultiByteCharactersStayWhole) {
    // "ção" is five bytes but three characters; breaking must not split one.
    const auto lines = breakLines("çãoçãoção", 30, [](std::string_view text) {
        float characters = 0;
        for (unsigned char byte : text) {
            // Only bytes not of the form 10xxxxxx are counted, so each character is measured once
            // whatever its byte length; 30 pixels then hold three characters, which is five bytes.
            characters += (byte & 0xC0) != 0x80 ? 1.0f : 0.0f;
        }
        return characters * 10.0f;
    });
    EXPECT_EQ(joined(lines), "[ção][ção][ção]");
}

}  // namespace

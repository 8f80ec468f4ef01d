/*
 * Table-driven tests of the text helpers: validUtf8 repairs byte strings, splitNonEmpty splits on
 * one separator, toSizeOrZero parses a decimal size, and asciiLowerCase and
 * equalsIgnoringAsciiCase fold case. Each failure message names the case or its input.
 */
#include "util/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Angle brackets keep blanks inside a piece visible, and an empty result prints as an empty
// string.
std::string join(const std::vector<std::string>& pieces) {
    std::string text;
    for (const std::string& piece : pieces) {
        text += "<" + piece + ">";
    }
    return text;
}

TEST(ValidUtf8, KeepsValidTextAndReplacesEachInvalidPart) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // Each invalid part becomes one replacement character, written as these three bytes.
    const std::string fffd = "\xEF\xBF\xBD";
    // A truncated but well-begun sequence such as E2 82 becomes a single replacement. Bytes that
    // cannot start or continue a valid sequence, as in the overlong, surrogate and out-of-range
    // cases, are replaced one by one. Text ends at the first NUL byte.
    const Case cases[] = {
        {"empty", "", ""},
        {"ascii", "abc", "abc"},
        {"two-byte", "S\xC3\xA3o Paulo", "S\xC3\xA3o Paulo"},
        {"four-byte", "\xF0\x9F\x8E\xAE", "\xF0\x9F\x8E\xAE"},
        {"three-byte edges", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF",
         "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
        {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"ends at NUL", std::string("ab\0cd", 5), "ab"},
        {"latin-1 byte", "caf\xE9!", "caf" + fffd + "!"},
        {"lone continuation", "\x80x", fffd + "x"},
        {"overlong slash", "\xC0\xAF", fffd + fffd},
        {"overlong three-byte", "\xE0\x80\xAF", fffd + fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"truncated at end", "a\xE2\x82", "a" + fffd},
        {"truncated before ascii", "\xE2\x82x", fffd + "x"},
        {"F5 lead", "\xF5\x80", fffd + fffd},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validUtf8(c.input), c.expected) << "case " << c.name;
    }
}

TEST(SplitNonEmpty, DropsEmptyPiecesAndKeepsBlanks) {
    struct Case {
        std::string text;
        char separator;
        std::string expected;
    };
    // Runs of separators give no empty pieces, so "a;;b;" gives a and b. Blanks around a piece are
    // kept as part of it.
    const Case cases[] = {
        {"a;;b;", ';', "<a><b>"},
        {";", ';', ""},
        {"", ';', ""},
        {"a", ';', "<a>"},
        {"a b;c", ';', "<a b><c>"},
        {";;a", ';', "<a>"},
        {" a ; b ", ';', "< a >< b >"},
        {"x.pbo\t\t12\tabc", '\t', "<x.pbo><12><abc>"},
        {"x.pbo\t12\tabc", '\t', "<x.pbo><12><abc>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(join(splitNonEmpty(c.text, c.separator)), c.expected)
            << "splitting '" << c.text << "'";
    }
}

TEST(ToSizeOrZero, ReadsSixtyFourBitSizesAndGivesZeroOutOfRange) {
    struct Case {
        std::string text;
        std::uint64_t expected;
    };
    // Leading whitespace and one plus sign are skipped, and reading stops at the first non-digit:
    // "12abc" gives 12 and "0x1A" gives 0. Any minus sign gives 0, as does any value above
    // 9223372036854775807, the largest signed 64-bit value. "007" reads as decimal 7.
    const Case cases[] = {
        {"12abc", 12},
        {"  42", 42},
        {"+5", 5},
        {"", 0},
        {"abc", 0},
        {"-7", 0},
        {"-0", 0},
        {"2147483648", 2147483648u},
        {"3221225472", 3221225472u},
        {"9223372036854775807", 9223372036854775807u},
        {"9223372036854775808", 0},
        {"18446744073709551615", 0},
        {"99999999999999999999999999", 0},
        {"- 3", 0},
        {"\t\n\v\f\r7", 7},
        {"-", 0},
        {"+-3", 0},
        {"0x1A", 0},
        {"007", 7},
        {"12 ", 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toSizeOrZero(c.text), c.expected) << "reading '" << c.text << "'";
    }
}

TEST(AsciiCase, FoldsOnlyTheLettersAToZ) {
    struct Case {
        std::string left;
        std::string right;
        std::string leftLower;
        bool equal;
    };
    const Case cases[] = {
        {"AbC", "abc", "abc", true},
        {".KESTREL-Partial", ".kestrel-partial", ".kestrel-partial", true},
        {"CON", "con", "con", true},
        {"@[Z", "`{z", "@[z", false},  // '@' and '[' sit 32 below '`' and '{'; no letters
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9",
         false},                        // É is no ASCII letter
        {"I", "\xC4\xB1", "i", false},  // nor is the dotless i
        {"abc", "abcd", "abc", false},
        {"", "", "", true},
    };
    for (const Case& c : cases) {
        // Only A to Z are lowered; every other byte, including those of multi-byte characters,
        // passes through unchanged.
        EXPECT_EQ(asciiLowerCase(c.left), c.leftLower) << "lowering '" << c.left << "'";
        EXPECT_EQ(equalsIgnoringAsciiCase(c.left, c.right), c.equal)
            << "'" << c.left << "' against '" << c.right << "'";
        // Comparing in both orders checks that the result does not depend on which side is which.
        EXPECT_EQ(equalsIgnoringAsciiCase(c.right, c.left), c.equal)
            << "'" << c.right << "' against '" << c.left << "'";
    }
}

}  // namespace

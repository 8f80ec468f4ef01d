/*
 * Tests the UTF-8 helpers on well-formed and broken text. They cover counting characters, stepping
 * between boundaries in both directions, snapping a byte position back to a boundary, measuring
 * prefixes and suffixes in characters, and decoding the code point at a position.
 */
#include "util/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

// "é" is two bytes, "€" three, "🎮" four.
const std::string mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE";

TEST(Utf8, CountsAndFindsBoundaries) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t characters;
        std::vector<std::size_t> boundaries;  // every boundary from the start, walking forward
    };
    // Broken input still splits into whole units. Stray continuation bytes stay with the character
    // before them, so "a" plus two of them is one three-byte character. A truncated sequence, or a
    // lead byte without its continuation, counts as one character.
    const Case cases[] = {
        {"empty", "", 0, {0}},
        {"ascii", "abc", 3, {0, 1, 2, 3}},
        {"two, three and four bytes", mixed, 4, {0, 1, 3, 6, 10}},
        {"cut inside a character", "a\xE2\x82", 2, {0, 1, 3}},
        {"stray continuation after ascii",
         "a\x80\x80"
         "b",
         2,
         {0, 3, 4}},
        {"lead byte without continuation", "\xC3x", 2, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8CharacterCount(c.text), c.characters);
        std::vector<std::size_t> forward{0};
        for (std::size_t position = 0; position < c.text.size();) {
            position = utf8NextBoundary(c.text, position);
            forward.push_back(position);
        }
        EXPECT_EQ(forward, c.boundaries) << "walking forward";
        std::vector<std::size_t> backward{c.text.size()};
        // The backward walk must meet the same boundaries, so each one is inserted at the front.
        for (std::size_t position = c.text.size(); position > 0;) {
            position = utf8PreviousBoundary(c.text, position);
            backward.insert(backward.begin(), position);
        }
        EXPECT_EQ(backward, c.boundaries) << "walking backward";
        for (std::size_t position = 0; position <= c.text.size(); ++position) {
            // upper_bound finds the first boundary past position, and prev steps back to the
            // largest one at or before it; in mixed, position 5 gives 3.
            const auto after = std::upper_bound(c.boundaries.begin(), c.boundaries.end(), position);
            EXPECT_EQ(utf8BoundaryAtOrBefore(c.text, position), *std::prev(after))
                << "cut at " << position;
        }
        // Positions past the end clamp to the text size.
        EXPECT_EQ(utf8BoundaryAtOrBefore(c.text, c.text.size() + 5), c.text.size());
    }
}

TEST(Utf8, PrefixesAndSuffixesKeepWholeCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t characters;
        std::string prefix;
        std::string suffix;
    };
    // Counts past the total give the whole text. Leading stray continuation bytes count with the
    // first character, so one character of the last case spans its first three bytes.
    const Case cases[] = {
        {"none", mixed, 0, "", ""},
        {"one", mixed, 1, "a", "\xF0\x9F\x8E\xAE"},
        {"two", mixed, 2, "a\xC3\xA9", "\xE2\x82\xAC\xF0\x9F\x8E\xAE"},
        {"all", mixed, 4, mixed, mixed},
        {"more than there are", mixed, 9, mixed, mixed},
        {"empty text", "", 3, "", ""},
        {"leading continuation bytes stay at the front", "\x80\x80xy", 1, "\x80\x80x", "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text.substr(0, utf8PrefixLength(c.text, c.characters)), c.prefix);
        EXPECT_EQ(c.text.substr(utf8SuffixStart(c.text, c.characters)), c.suffix);
    }
}

TEST(Utf8, CodePointOfEachCharacter) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t position;
        char32_t expected;
    };
    const Case cases[] = {
        {"ascii", "a", 0, U'a'},
        {"two bytes", mixed, 1, U'\u00E9'},
        {"three bytes", mixed, 3, U'\u20AC'},
        {"four bytes", mixed, 6, U'\U0001F3AE'},
        {"continuation byte", mixed, 2, U'\uFFFD'},
        {"cut short", "\xE2\x82", 0, U'\uFFFD'},
        {"overlong", "\xC0\xAF", 0, U'\uFFFD'},
        {"surrogate", "\xED\xA0\x80", 0, U'\uFFFD'},
        {"past the end", "a", 1, U'\uFFFD'},
    };
    // A continuation byte, a position past the end, or a truncated, overlong or surrogate sequence
    // each yield U+FFFD.
    for (const Case& c : cases) {
        EXPECT_EQ(utf8CodePointAt(c.text, c.position), c.expected) << c.name;
    }
}

}  // namespace

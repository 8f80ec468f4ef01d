/*
 * Tests parseContentRange, which reads a Content-Range value into its first byte, last byte and
 * total, and isRestOfFile, which asks whether such a value covers exactly the bytes from an offset
 * to the end of a file of known size. The parser accepts surrounding blanks, a trailing CR LF and
 * "Bytes" in another case. It refuses an unknown total, a range that is reversed or reaches the
 * total, signs, trailing text and totals above 2^63 - 1.
 */
#include "net/content_range.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ContentRangeTest, ReadsOnlyAWellFormedByteRange) {
    struct Case {
        const char* value;
        std::optional<ContentRange> range;
    };
    const Case cases[] = {
        {"bytes 0-99/100", ContentRange{0, 99, 100}},
        {" bytes 100-199/200\r\n", ContentRange{100, 199, 200}},
        {"Bytes 5-5/6", ContentRange{5, 5, 6}},
        {"bytes 0-3221225471/3221225472", ContentRange{0, 3221225471, 3221225472}},
        {"bytes 0-9223372036854775806/9223372036854775807",
         ContentRange{0, 9223372036854775806u, 9223372036854775807u}},
        {"bytes 0-99/*", std::nullopt},
        {"bytes */100", std::nullopt},
        {"items 0-99/100", std::nullopt},
        {"bytes0-99/100", std::nullopt},
        {"bytes 10-5/100", std::nullopt},
        {"bytes 0-100/100", std::nullopt},
        {"bytes -1-99/100", std::nullopt},
        {"bytes +0-99/100", std::nullopt},
        {"bytes 0-99/100x", std::nullopt},
        {"bytes 0-99/100 extra", std::nullopt},
        {"bytes 0-99/18446744073709551616", std::nullopt},
        {"bytes 0-99/9223372036854775808", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& row : cases) {
        // The raw value is printed in quotes, so leading blanks and line ends show in a failure.
        EXPECT_EQ(parseContentRange(row.value), row.range) << "'" << row.value << "'";
    }
}

TEST(ContentRangeTest, OnlyTheWholeRestFromTheGivenByteIsTheRestOfTheFile) {
    struct Case {
        const char* value;
        std::uint64_t from;
        std::uint64_t total;
        bool rest;
    };
    const Case cases[] = {
        {"bytes 100-999/1000", 100, 1000, true},
        {"bytes 0-999/1000", 100, 1000, false},     // the whole file, not its rest
        {"bytes 101-999/1000", 100, 1000, false},   // a byte missing
        {"bytes 100-998/1000", 100, 1000, false},   // ends short
        {"bytes 100-1999/2000", 100, 1000, false},  // another version of the file
        {"bytes 100-999/*", 100, 1000, false},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(isRestOfFile(row.value, row.from, row.total), row.rest)
            << "'" << row.value << "' from " << row.from << " of " << row.total;
    }
}

}  // namespace

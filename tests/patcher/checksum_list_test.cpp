/*
 * Checks the parser and writer of the checksum list, whose lines hold a path, a byte size and a
 * 32-character hexadecimal digest separated by tabs, with an optional SHA-256 as a fourth field.
 * One table of texts must parse, and each entry is compared field by field. Another table holds
 * texts with a single unusable line, and each must give an empty result for the whole list. A
 * round-trip test writes entries with checksumListLine and reads them back through
 * parseChecksumList, and a last test pins the exact written line with and without a SHA-256.
 */
#include "patcher/tree/checksum_list.hpp"

#include <gtest/gtest.h>

namespace {

// One lower-case 32-character digest shared by every case, so that entries differ only in path,
// size and the field under test.
const std::string digest32 = "0123456789abcdef0123456789abcdef";

TEST(ChecksumList, ParsesEachLineIntoAnEntry) {
    // The fields a parsed entry must carry. sha256 defaults to empty, which is what the parser
    // must give when no usable fourth field is present.
    struct Expected {
        std::string path;
        std::uint64_t size;
        std::string digest;
        std::string sha256 = "";
    };
    // A 64-character SHA-256 whose tail mixes upper and lower case, and the all-lower form the
    // parser is expected to keep for both spellings.
    const std::string sha = std::string(60, 'e') + "0a9F";
    const std::string shaLower = std::string(60, 'e') + "0a9f";
    struct Case {
        const char* name;
        std::string text;
        std::vector<Expected> entries;
    };
    // Edge rows with their numbers: 3221225472 lies above the signed 32-bit maximum of 2147483647,
    // so a 32-bit parse would fail. The digest row gives 40 characters and expects the first 32.
    // One trailing empty line, in LF or CR LF form, is tolerated only at the end.
    const std::vector<Case> cases = {
        {"LF lines",
         "data\\a.pbo\t123\t" + digest32 + "\nb.txt\t0\t" + digest32 + "\n",
         {{"data\\a.pbo", 123, digest32}, {"b.txt", 0, digest32}}},
        {"CR LF lines, last without a line feed",
         "data\\a.pbo\t123\t" + digest32 + "\r\nb.txt\t0\t" + digest32 + "\r",
         {{"data\\a.pbo", 123, digest32}, {"b.txt", 0, digest32}}},
        {"extra fields ignored",
         "data\\a.pbo\t123\t" + digest32 + "\textra\n",
         {{"data\\a.pbo", 123, digest32}}},
        {"two tabs act as one, a leading tab is ignored",
         "\ta.pbo\t\t7\t\t" + digest32 + "\n",
         {{"a.pbo", 7, digest32}}},
        {"size beyond 32 bits", "a\t3221225472\t" + digest32, {{"a", 3221225472u, digest32}}},
        {"digest cut to 32 characters", "a\t1\t" + digest32 + "01234567", {{"a", 1, digest32}}},
        {"upper-case digest kept in lower case",
         "a\t1\t0123456789ABCDEF0123456789abcdef\r\n",
         {{"a", 1, digest32}}},
        {"byte-order mark at the start skipped",
         "\xEF\xBB\xBF"
         "DayZ_x64.exe\t5\t" +
             digest32 + "\r\n",
         {{"DayZ_x64.exe", 5, digest32}}},
        {"one empty last line", "a\t1\t" + digest32 + "\n\n", {{"a", 1, digest32}}},
        {"one empty last line, CR LF", "a\t1\t" + digest32 + "\r\n\r\n", {{"a", 1, digest32}}},
        {"duplicates are entries of their own",
         "a\t1\t" + digest32 + "\na\t1\t" + digest32,
         {{"a", 1, digest32}, {"a", 1, digest32}}},
        {"a blank inside a path kept",
         "data\\my file.pbo\t1\t" + digest32,
         {{"data\\my file.pbo", 1, digest32}}},
        {"a SHA-256 field, in either case, before CR LF",
         "a\t1\t" + digest32 + "\t" + sha + "\r\nb\t2\t" + digest32 + "\t" + shaLower + "\textra",
         {{"a", 1, digest32, shaLower}, {"b", 2, digest32, shaLower}}},
        {"a fourth field that is no SHA-256 is ignored",
         "a\t1\t" + digest32 + "\t" + sha + "0\nb\t2\t" + digest32 + "\txyz",
         {{"a", 1, digest32}, {"b", 2, digest32}}},
        {"nothing", "", {}},
    };
    // Each row gets its own trace scope so that a failure names it. Entries are compared by index,
    // which also checks that line order is kept and that duplicates stay separate.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::vector<ChecksumEntry> entries = parseChecksumList(testCase.text);
        // ASSERT rather than EXPECT: the loop below indexes both vectors and needs their lengths
        // to match.
        ASSERT_EQ(entries.size(), testCase.entries.size());
        for (std::size_t index = 0; index < entries.size(); ++index) {
            EXPECT_EQ(entries[index].path, testCase.entries[index].path);
            EXPECT_EQ(entries[index].size, testCase.entries[index].size);
            EXPECT_EQ(entries[index].digest, testCase.entries[index].digest);
            EXPECT_EQ(entries[index].sha256, testCase.entries[index].sha256);
            // A freshly parsed entry must carry no update or failure state and an empty error
            // text; errorText is compared as a C string.
            EXPECT_FALSE(entries[index].needsUpdate);
            EXPECT_FALSE(entries[index].failed);
            EXPECT_STREQ(entries[index].errorText, "");
        }
    }
}

// One line the parser cannot use would leave its file unlisted, and unlisted
// files are deleted: such a list is not trusted at all.
TEST(ChecksumList, ListWithAnUnusableLineIsRefusedWhole) {
    // One valid line. Each case puts a broken line before or after it, so an empty result shows
    // that the valid line was dropped together with the broken one.
    const std::string good = "data\\a.pbo\t123\t" + digest32 + "\n";
    // The 64-bit row uses 9223372036854775808, which is 2^63 and one past the largest signed
    // 64-bit value. Empty and blank CR lines are refused here because they sit between two good
    // lines.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"cut in the path", good + "data\\b."},
        {"cut in the size", good + "data\\b.pbo\t12"},
        {"cut in the digest", good + "data\\b.pbo\t123\t" + digest32.substr(0, 20)},
        {"no digest", "data\\b.pbo\t12\n" + good},
        {"only a path", "only-a-path\n" + good},
        {"size with trailing letters", "a\t12abc\t" + digest32 + "\n" + good},
        {"size not a number", "a\tx\t" + digest32 + "\n" + good},
        {"negative size", "a\t-5\t" + digest32 + "\n" + good},
        {"size beyond 64 signed bits", "a\t9223372036854775808\t" + digest32 + "\n" + good},
        {"digest not hexadecimal", "a\t1\t0123456789abcdef0123456789abcdeg\n" + good},
        {"digest too short", "a\t1\tabc\n" + good},
        {"empty line inside", good + "\n" + good},
        {"blank CR line inside", good + "\r\n" + good},
        {"garbage", "this is not a checksum list\n<html></html>\n"},
        {"gzip bytes", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\t\x01\tzz", 15)},
    };
    // Control: the good lines alone give two entries, so each empty result below comes from the
    // bad line.
    ASSERT_EQ(parseChecksumList(good + good).size(), 2u) << "the good lines alone are fine";
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(parseChecksumList(text).empty()) << "refused, as a list naming nothing";
    }
}

TEST(ChecksumList, WrittenLinesReadBackTheSame) {
    struct Case {
        const char* name;
        std::vector<ChecksumEntry> entries;
    };
    // Builds an entry with the shared digest and no SHA-256, so only the path and size vary
    // between rows.
    const auto entry = [](std::string path, std::uint64_t size) {
        ChecksumEntry made;
        made.path = std::move(path);
        made.size = size;
        made.digest = digest32;
        return made;
    };
    // 6'442'450'944 is 6 GiB and needs more than 32 bits. The non-ASCII row checks that bytes
    // above 0x7F pass through unchanged.
    const std::vector<Case> cases = {
        {"one file", {entry("readme.txt", 22)}},
        {"folders, in list order", {entry("data\\z.pbo", 9), entry("addons\\a.pbo", 300'000)}},
        {"a blank in a name", {entry("data\\my file.pbo", 1)}},
        {"an empty file", {entry("empty.txt", 0)}},
        {"a file over 4 GiB", {entry("big.pbo", 6'442'450'944)}},
        {"a name beyond ASCII",
         {entry("donn\xC3\xA9"
                "es\\a.pbo",
                5)}},
        {"the same path twice", {entry("a", 1), entry("a", 1)}},
    };
    // The written lines are joined with nothing between them, so each line must end with its own
    // line feed for the parse to split them.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::string text;
        for (const ChecksumEntry& written : testCase.entries) {
            text += checksumListLine(written);
        }
        const std::vector<ChecksumEntry> read = parseChecksumList(text);
        ASSERT_EQ(read.size(), testCase.entries.size()) << text;
        for (std::size_t index = 0; index < read.size(); ++index) {
            EXPECT_EQ(read[index].path, testCase.entries[index].path) << text;
            EXPECT_EQ(read[index].size, testCase.entries[index].size) << text;
            EXPECT_EQ(read[index].digest, testCase.entries[index].digest) << text;
        }
    }
}

// Pins the exact text: the fields are joined by tabs and end with LF, and a fourth tab-separated
// field appears only once sha256 is set.
TEST(ChecksumList, LineIsPathSizeAndDigestBetweenTabs) {
    ChecksumEntry entry;
    entry.path = "data\\a.pbo";
    entry.size = 123;
    entry.digest = digest32;
    EXPECT_EQ(checksumListLine(entry), "data\\a.pbo\t123\t" + digest32 + "\n");
    entry.sha256 = std::string(64, 'f');
    EXPECT_EQ(checksumListLine(entry),
              "data\\a.pbo\t123\t" + digest32 + "\t" + std::string(64, 'f') + "\n")
        << "a signed release's line: the SHA-256 as a fourth field";
}

}  // namespace

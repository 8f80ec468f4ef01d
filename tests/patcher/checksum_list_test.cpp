#include "patcher/checksum_list.hpp"

#include <gtest/gtest.h>

namespace {

const std::string digest32 = "0123456789abcdef0123456789abcdef";

TEST(ChecksumList, ParsesEachLineIntoAnEntry) {
    struct Expected {
        std::string path;
        std::uint64_t size;
        std::string digest;
    };
    struct Case {
        const char* name;
        std::string text;
        std::vector<Expected> entries;
    };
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
        {"size with trailing letters", "a\t12abc\t" + digest32, {{"a", 12, digest32}}},
        {"size not a number", "a\tx\t" + digest32, {{"a", 0, digest32}}},
        {"size beyond 32 bits", "a\t3221225472\t" + digest32, {{"a", 3221225472u, digest32}}},
        {"size beyond 64 signed bits", "a\t9223372036854775808\t" + digest32, {{"a", 0, digest32}}},
        {"negative size", "a\t-5\t" + digest32, {{"a", 0, digest32}}},
        {"digest cut to 32 characters", "a\t1\t" + digest32 + "01234567", {{"a", 1, digest32}}},
        {"short digest kept as it is", "a\t1\tabc", {{"a", 1, "abc"}}},
        {"duplicates are entries of their own",
         "a\t1\t" + digest32 + "\na\t1\t" + digest32,
         {{"a", 1, digest32}, {"a", 1, digest32}}},
        {"blank and short lines skipped",
         "\n\r\nonly-a-path\nno-digest\t12\na\t1\t" + digest32 + "\n\n",
         {{"a", 1, digest32}}},
        {"a blank inside a path kept",
         "data\\my file.pbo\t1\t" + digest32,
         {{"data\\my file.pbo", 1, digest32}}},
        {"nothing", "", {}},
        {"garbage", "this is not a checksum list\n<html></html>\n", {}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::vector<ChecksumEntry> entries = parseChecksumList(testCase.text);
        ASSERT_EQ(entries.size(), testCase.entries.size());
        for (std::size_t index = 0; index < entries.size(); ++index) {
            EXPECT_EQ(entries[index].path, testCase.entries[index].path);
            EXPECT_EQ(entries[index].size, testCase.entries[index].size);
            EXPECT_EQ(entries[index].digest, testCase.entries[index].digest);
            EXPECT_FALSE(entries[index].needsUpdate);
            EXPECT_FALSE(entries[index].failed);
            EXPECT_EQ(entries[index].errorText, "");
        }
    }
}

}  // namespace

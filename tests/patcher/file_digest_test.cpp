/*
 * Checks that fileDigest on an open stream, fileDigestOfPath on a path and the incremental
 * RunningMd5 all give the same lower-case hex MD5. fileDigest must add each byte it reads to two
 * caller-owned atomic counters, starting from their present values, and must read from the
 * stream's current position. When there is nothing to read it must give an empty string and leave
 * the counters as they were.
 */
#include "patcher/digest/file_digest.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/open_file.hpp"
#include "support/patcher_fixture.hpp"

namespace {

TEST(FileDigest, MatchesTheReferenceValuesAndCountsEveryByte) {
    struct Case {
        const char* name;
        std::string content;
        std::string expected;  // empty: computed independently in one piece
    };
    // Ten digits repeated eight times, 80 characters in all.
    std::string eightTimesTenDigits;
    for (int repeat = 0; repeat < 8; ++repeat) {
        eightTimesTenDigits += "1234567890";
    }
    // The last three rows fall on and just past digestChunkBytes and beyond two chunks, so chunk
    // boundaries are crossed. Their expected value is md5Hex of the whole content.
    const std::vector<Case> cases = {
        {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"eight times the ten digits", eightTimesTenDigits, "57edf4a22be3c955ac49da2e2107b67a"},
        {"one chunk exactly", contentOfSize(digestChunkBytes, 7), ""},
        {"one chunk and one byte", contentOfSize(digestChunkBytes + 1, 8), ""},
        {"two chunks and a bit", contentOfSize(2 * digestChunkBytes + 12345, 9), ""},
    };
    TemporaryFolder temporary;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::filesystem::path path = temporary.path() / "file.bin";
        writeFile(path, testCase.content);
        const std::string expected =
            testCase.expected.empty() ? md5Hex(testCase.content) : testCase.expected;

        std::FILE* file = openFile(path, "rb");
        ASSERT_NE(file, nullptr);
        // The counters start at 5 and 1000, not zero, so the checks below show that fileDigest
        // adds to them rather than overwriting them.
        std::atomic<std::uint64_t> bytesDone{5};
        std::atomic<std::uint64_t> bytesTotal{1000};
        const std::string digest = fileDigest(file, bytesDone, bytesTotal);
        std::fclose(file);

        EXPECT_EQ(digest, expected);
        EXPECT_EQ(bytesDone.load(), 5 + testCase.content.size())
            << "the file counter grows by every byte read, from where the caller left it";
        EXPECT_EQ(bytesTotal.load(), 1000 + testCase.content.size())
            << "the running total grows by the same bytes";
        EXPECT_EQ(fileDigestOfPath(path), expected);

        // The same bytes in pieces of growing size, looked at on the way.
        RunningMd5 running;
        // Five bytes fed before restart() must not reach the result.
        running.add("stale", 5);
        running.restart();
        std::size_t given = 0;
        // Pieces of 1, 3, 9, 27 and so on bytes, capped by what is left: for "abc", pieces of 1
        // then 2. hex() is read after every piece, so reading the digest must not end the running
        // state.
        for (std::size_t piece = 1; given < testCase.content.size(); piece *= 3) {
            const std::size_t count = std::min(piece, testCase.content.size() - given);
            ASSERT_TRUE(running.add(testCase.content.data() + given, count));
            given += count;
            EXPECT_EQ(running.hex(), md5Hex(testCase.content.substr(0, given)))
                << "after " << given << " bytes";
        }
        EXPECT_EQ(running.hex(), expected);
    }
}

TEST(FileDigest, ReadsFromTheCurrentPosition) {
    TemporaryFolder temporary;
    const std::filesystem::path path = temporary.path() / "file.bin";
    writeFile(path, "xxabc");
    std::FILE* file = openFile(path, "rb");
    ASSERT_NE(file, nullptr);
    // Skipping "xx" leaves "abc", so the digest must match the "abc" row and bytesDone must grow
    // by exactly 3.
    std::fseek(file, 2, SEEK_SET);
    std::atomic<std::uint64_t> bytesDone{0};
    std::atomic<std::uint64_t> bytesTotal{0};
    EXPECT_EQ(fileDigest(file, bytesDone, bytesTotal), "900150983cd24fb0d6963f7d28e17f72");
    std::fclose(file);
    EXPECT_EQ(bytesDone.load(), 3u);
}

TEST(FileDigest, GivesNothingWhenThereIsNothingToRead) {
    TemporaryFolder temporary;
    std::filesystem::create_directories(temporary.path() / "folder");
    // A folder, a missing path and a null stream all give an empty string, and the counter stays
    // at zero.
    EXPECT_EQ(fileDigestOfPath(temporary.path() / "folder"), "") << "a folder";
    EXPECT_EQ(fileDigestOfPath(temporary.path() / "missing.bin"), "") << "a missing file";
    std::atomic<std::uint64_t> bytesDone{0};
    std::atomic<std::uint64_t> bytesTotal{0};
    EXPECT_EQ(fileDigest(nullptr, bytesDone, bytesTotal), "") << "no stream";
    EXPECT_EQ(bytesDone.load(), 0u);
}

}  // namespace

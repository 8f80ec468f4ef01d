#include "patcher/digest/arriving_digest.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "support/patcher_fixture.hpp"

namespace {

// Each row is what the transfers of one file did, in order; the digest is
// asked for at the end, for the listed size.
TEST(ArrivingDigest, IsKnownOnlyWhenItSawEveryByteOfThePartialInOrder) {
    const std::string content = contentOfSize(1000, 3);
    std::string corrupted = content;
    corrupted[700] ^= 0x20;
    struct Step {
        std::optional<std::uint64_t> continueFrom;  // else a written piece
        std::uint64_t offset = 0;
        std::string bytes;
    };
    const auto resume = [](std::uint64_t length) { return Step{length, 0, ""}; };
    const auto piece = [](const std::string& of, std::size_t from, std::size_t to) {
        return Step{std::nullopt, from, of.substr(from, to - from)};
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string expected;  // "": not known
    };
    const std::vector<Case> cases = {
        {"a new partial in pieces",
         {resume(0), piece(content, 0, 1), piece(content, 1, 400), piece(content, 400, 1000)},
         md5Hex(content)},
        {"continued after a cut in this run",
         {resume(0), piece(content, 0, 400), resume(400), piece(content, 400, 1000)},
         md5Hex(content)},
        {"bytes other than the listed ones give their own digest",
         {resume(0), piece(content, 0, 400), resume(400), piece(corrupted, 400, 1000)},
         md5Hex(corrupted)},
        {"a partial of an earlier run", {resume(400), piece(content, 400, 1000)}, ""},
        {"an earlier run's partial, then a 200 writes it again",
         {resume(400), piece(content, 0, 1000)},
         md5Hex(content)},
        {"a corrupted start, then a 200 writes it again",
         {resume(0), piece(corrupted, 0, 800), resume(800), piece(content, 0, 500),
          piece(content, 500, 1000)},
         md5Hex(content)},
        {"continued from fewer bytes than were seen",
         {resume(0), piece(content, 0, 400), resume(300), piece(content, 300, 1000)},
         ""},
        {"continued from more bytes than were seen",
         {resume(0), piece(content, 0, 400), resume(500), piece(content, 500, 1000)},
         ""},
        {"a gap", {resume(0), piece(content, 0, 400), piece(content, 500, 1000)}, ""},
        {"a piece seen twice", {resume(0), piece(content, 0, 400), piece(content, 300, 1000)}, ""},
        {"short of the listed size", {resume(0), piece(content, 0, 999)}, ""},
        {"past the listed size",
         {resume(0), piece(content, 0, 1000), piece(content + "x", 1000, 1001)},
         ""},
        {"a discarded partial, then a new one",
         {resume(400), piece(content, 400, 1000), resume(0), piece(content, 0, 1000)},
         md5Hex(content)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A signed release takes the SHA-256 along: known exactly when the MD5 is.
        ArrivingDigest digest;
        ArrivingDigest both(DigestSet::Md5AndSha256);
        for (const Step& step : row.steps) {
            if (step.continueFrom) {
                digest.continueFrom(*step.continueFrom);
                both.continueFrom(*step.continueFrom);
            } else {
                digest.add(step.offset, step.bytes);
                both.add(step.offset, step.bytes);
            }
        }
        EXPECT_EQ(digest.of(content.size()).md5, row.expected);
        EXPECT_EQ(digest.of(content.size()).sha256, "") << "not asked for";
        EXPECT_EQ(both.of(content.size()).md5, row.expected);
        EXPECT_EQ(both.of(content.size()).sha256.empty(), row.expected.empty());
    }
    ArrivingDigest whole(DigestSet::Md5AndSha256);
    whole.continueFrom(0);
    whole.add(0, content);
    EXPECT_EQ(whole.of(content.size()).sha256, sha256Hex(content));
}

TEST(ArrivingDigest, AnEmptyFileIsKnownAtOnce) {
    ArrivingDigest digest;
    digest.continueFrom(0);
    EXPECT_EQ(digest.of(0).md5, md5Hex(""));
}

}  // namespace

/*
 * Checks that a transfer of big.pbo cut part way is continued by a range request only when the
 * answer is exactly the rest, and that the game file changes only once the whole content verifies.
 * The fixture publishes three files, and the test server records every request. Each test queues
 * faults on big.pbo's path, runs a Patcher to the end, and compares the Range headers of the
 * requests made since the run began with the expected list. Partials live in the game's partial
 * folder under a name built from the content's MD5 and size, so a partial belongs to one version
 * only.
 */
#include <gtest/gtest.h>

#include <optional>

#include "patcher/download/file_download.hpp"
#include "patcher/tree/files_in_progress.hpp"
#include "support/patcher_fixture.hpp"

namespace {

// The request path the server records for big.pbo; bigRanges filters on it and every fault is
// queued under it.
const std::string bigPath = "/dayz/DZKestrelmor/big.pbo";

class ResumedDownloadTest : public PatcherTest {
protected:
    void SetUp() override {
        PatcherTest::SetUp();
        // The two small files around big.pbo make each run finish three files, which the tests
        // check through filesDone.
        publishGame(server, {{"a.pbo", "alpha"}, {"big.pbo", big}, {"z.pbo", "zulu"}});
    }

    // Each test runs its cases with one and with four connections, so the resume rules are checked
    // whether or not files download in parallel.
    PatcherEnvironment withConnections(std::size_t connections) const {
        PatcherEnvironment result = environment();
        result.downloadConnections = connections;
        return result;
    }

    // Because the name carries the MD5 and size, partialOf(big) and partialOf(other) differ
    // although both contents are 300,000 bytes.
    std::filesystem::path partialOf(const std::string& content) const {
        return partialFolderOf(game) / partialFileName(md5Hex(content), content.size());
    }

    // The Range header of each request of big.pbo, in order ("" for none).
    std::vector<std::string> bigRanges() const {
        // The server's record spans every run of the test, so callers note its size before a run
        // and compare only the requests after it.
        std::vector<std::string> ranges;
        for (const RecordedRequest& request : server.requests()) {
            if (request.path == bigPath) {
                ranges.push_back(request.header("range"));
            }
        }
        return ranges;
    }

    // 300,000 bytes, so a cut after 100,000 leaves 200,000 to go, and a second cut 100,000 bytes
    // later leads to bytes=200000-.
    const std::string big = contentOfSize(300'000, 7);
};

// Each row cuts the first transfer of big.pbo after 100,000 bytes, then
// answers the range request its way.
TEST_F(ResumedDownloadTest, ACutTransferIsContinuedOnlyWithItsExactRest) {
    // The afterTheCut faults are queued behind the cut, so the first of them meets the range
    // request that follows it.
    struct Case {
        const char* name;
        std::vector<Fault> afterTheCut;
        std::vector<std::string> ranges;  // of every request of big.pbo
    };
    const std::vector<Case> cases = {
        {"206 with the rest", {}, {"", "bytes=100000-"}},
        {"200 instead of 206: written again from its start",
         {Fault::ignoringRange().only(1)},
         {"", "bytes=100000-"}},
        {"a Content-Range of another start: the partial is discarded",
         {Fault::wrongContentRange("bytes 0-299999/300000").only(1)},
         {"", "bytes=100000-", ""}},
        {"a Content-Range of another total: the partial is discarded",
         {Fault::wrongContentRange("bytes 100000-199999/200000").only(1)},
         {"", "bytes=100000-", ""}},
        {"416: the partial is discarded",
         {Fault::refusingRange().only(1)},
         {"", "bytes=100000-", ""}},
    };
    for (const std::size_t connections : {1u, 4u}) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(connections) +
                         " connection(s)");
            // An old big.pbo in a fresh folder makes a replacement visible and leaves no partial
            // from the row before.
            std::filesystem::remove_all(game);
            std::filesystem::create_directories(game);
            writeFile(game / "big.pbo", "the old version");
            const std::size_t before = bigRanges().size();
            // Cut after 100,000 bytes, the continued request asks for bytes=100000-. A row that
            // discards the partial then needs a third request with no Range, while a 200 answer
            // carries the whole file and ends in two.
            server.setFault(bigPath, Fault::cutAfterBytes(100'000).only(1));
            for (const Fault& fault : row.afterTheCut) {
                server.addFault(bigPath, fault);
            }

            Patcher patcher(withConnections(connections));
            const RunRecord record = runToEnd(patcher, false);

            EXPECT_EQ(record.status, UpdateStatus::Finished);
            EXPECT_EQ(record.message, filesUpdatedMessage);
            EXPECT_TRUE(record.reports.empty());
            const std::vector<std::string> ranges = bigRanges();
            // Only this row's requests count. For example, with two requests recorded before, a
            // row expecting "", "bytes=100000-" needs the third and fourth records to match.
            EXPECT_EQ(std::vector<std::string>(ranges.begin() + before, ranges.end()), row.ranges);
            EXPECT_TRUE(readFile(game / "big.pbo") == big) << "big.pbo is not the published one";
            // Three, not the number of requests: each published file counts once however many
            // transfers it took.
            EXPECT_EQ(patcher.filesDone.load(), 3u);
            EXPECT_FALSE(std::filesystem::exists(partialFolderOf(game)))
                << "nothing is left of the partials after a complete run";
        }
    }
}

// Content spoilt on the way, in the bytes before a cut or after it, is
// refused however the file's bytes came together; a spoilt attempt is
// followed at once by one from byte 0.
TEST_F(ResumedDownloadTest, BytesSpoiltOnTheWayAreRefusedWhereverTheyArrive) {
    // Flips one bit of one byte, so the content keeps its size but fails verification.
    const auto spoiltAt = [this](std::size_t offset) {
        std::string content = big;
        content[offset] ^= 0x40;
        return content;
    };
    // A one-shot fault serving the given content; cutAfter stops it after that many bytes, and
    // ignoreRange answers a range request with the whole content.
    const auto spoilt = [](std::string content, std::optional<std::uint64_t> cutAfter,
                           bool ignoreRange) {
        Fault fault = Fault::servingWrong(std::move(content));
        fault.cutAfter = cutAfter;
        fault.ignoreRange = ignoreRange;
        return fault.only(1);
    };
    const Fault cut = Fault::cutAfterBytes(100'000).only(1);
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        std::vector<std::string> ranges;  // of every request of big.pbo
    };
    // In each spoilt row, the attempt that fails verification is followed by a request with no
    // Range. Only where a 200 rewrites the file from byte 0 over a spoilt first 100,000 bytes does
    // the file verify after two requests.
    const std::vector<Case> cases = {
        {"spoilt once, whole", {spoilt(spoiltAt(5), std::nullopt, false)}, {"", ""}},
        {"cut, then a spoilt rest",
         {cut, spoilt(spoiltAt(250'000), std::nullopt, false)},
         {"", "bytes=100000-", ""}},
        {"spoilt before the cut, then the right rest",
         {spoilt(spoiltAt(50'000), 100'000, false)},
         {"", "bytes=100000-", ""}},
        {"cut, then a spoilt 200 instead of 206",
         {cut, spoilt(spoiltAt(50'000), std::nullopt, true)},
         {"", "bytes=100000-", ""}},
        {"spoilt before the cut, then a right 200 instead of 206",
         {spoilt(spoiltAt(50'000), 100'000, false), Fault::ignoringRange().only(1)},
         {"", "bytes=100000-"}},
        {"cut twice, then the right rest", {cut, cut}, {"", "bytes=100000-", "bytes=200000-"}},
    };
    for (const std::size_t connections : {1u, 4u}) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(connections) +
                         " connection(s)");
            std::filesystem::remove_all(game);
            std::filesystem::create_directories(game);
            const std::size_t before = bigRanges().size();
            // Removes any fault a row left unused, then queues this row's faults in the order
            // requests meet them.
            server.clearFaults(bigPath);
            for (const Fault& fault : row.faults) {
                server.addFault(bigPath, fault);
            }

            Patcher patcher(withConnections(connections));
            const RunRecord record = runToEnd(patcher, false);

            EXPECT_EQ(record.status, UpdateStatus::Finished);
            EXPECT_EQ(record.message, filesUpdatedMessage);
            EXPECT_TRUE(record.reports.empty());
            const std::vector<std::string> ranges = bigRanges();
            EXPECT_EQ(std::vector<std::string>(ranges.begin() + before, ranges.end()), row.ranges);
            EXPECT_TRUE(readFile(game / "big.pbo") == big) << "big.pbo is not the published one";
            EXPECT_EQ(patcher.filesDone.load(), 3u);
        }
    }
    server.clearFaults(bigPath);
}

TEST_F(ResumedDownloadTest, AFileSpoiltOnEveryAttemptNeverReplacesTheGameFile) {
    std::string spoilt = big;
    // Byte 150,000 lies beyond the cut at 100,000, so each attempt's first 100,000 bytes are right
    // and the flipped byte comes with the continuation.
    spoilt[150'000] ^= 0x01;
    for (const std::size_t connections : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(connections) + " connection(s)");
        std::filesystem::remove_all(game);
        std::filesystem::create_directories(game);
        writeFile(game / "big.pbo", "the old version");
        const std::size_t before = bigRanges().size();
        // Every other attempt is cut and continued, so both the whole and the
        // continued bytes come spoilt.
        server.clearFaults(bigPath);
        // Five pairs are queued, but the run stops after two, so the rest stay queued until
        // clearFaults below.
        for (int attempt = 0; attempt < 5; ++attempt) {
            Fault first = Fault::servingWrong(spoilt);
            first.cutAfter = 100'000;
            server.addFault(bigPath, first.only(1));
            server.addFault(bigPath, Fault::servingWrong(spoilt).only(1));
        }

        Patcher patcher(withConnections(connections));
        const RunRecord record = runToEnd(patcher, false);

        EXPECT_EQ(record.status, UpdateStatus::DownloadIssues);
        ASSERT_FALSE(record.reports.empty());
        EXPECT_NE(record.reports[0].find("big.pbo (Error: verification failed)"), std::string::npos)
            << record.reports[0];
        // Neither failed attempt touched the game file.
        EXPECT_EQ(readFile(game / "big.pbo"), "the old version");
        const std::vector<std::string> expected = {"", "bytes=100000-", "", "bytes=100000-"};
        const std::vector<std::string> ranges = bigRanges();
        EXPECT_EQ(std::vector<std::string>(ranges.begin() + before, ranges.end()), expected)
            << "attempts until two verify wrong alike, each cut one continued";
        EXPECT_FALSE(std::filesystem::exists(partialOf(big)))
            << "a partial that failed verification is discarded";
    }
    server.clearFaults(bigPath);
}

TEST_F(ResumedDownloadTest, APartialLeftBeforeIsContinuedOnlyWhenItIsOfTheListedVersion) {
    // Same size as big but other content, so its partial has another name.
    const std::string other = contentOfSize(300'000, 8);
    // A prefix of big with byte 50 flipped: its size suits a resumable partial, yet the file built
    // on it cannot verify.
    std::string damaged = big.substr(0, 100'000);
    damaged[50] ^= 0x01;
    struct Case {
        const char* name;
        std::filesystem::path partial;
        std::string content;
        std::vector<std::string> ranges;
    };
    // A partial of the listed version is continued from its length. One as long as the file needs
    // no request, and one longer than the listed size is fetched again from byte 0.
    const std::vector<Case> cases = {
        {"a partial of another version is left alone",
         partialOf(other),
         other.substr(0, 100'000),
         {""}},
        {"the listed version's partial is continued",
         partialOf(big),
         big.substr(0, 100'000),
         {"bytes=100000-"}},
        {"a damaged partial fails verification and starts again",
         partialOf(big),
         damaged,
         {"bytes=100000-", ""}},
        {"a complete partial (the run ended before its rename) needs no request",
         partialOf(big),
         big,
         {}},
        {"a partial longer than the listed size starts again", partialOf(big), big + "x", {""}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(game);
        std::filesystem::create_directories(game);
        // The partial is written before the run, as if a former run had stopped there.
        writeFile(row.partial, row.content);
        const std::size_t before = bigRanges().size();

        Patcher patcher(environment());
        const RunRecord record = runToEnd(patcher, false);

        EXPECT_EQ(record.message, filesUpdatedMessage);
        const std::vector<std::string> ranges = bigRanges();
        EXPECT_EQ(std::vector<std::string>(ranges.begin() + before, ranges.end()), row.ranges);
        EXPECT_TRUE(readFile(game / "big.pbo") == big) << "big.pbo is not the published one";
        // In every row the partial is gone after the run, whether it was used, replaced or of
        // another version.
        EXPECT_FALSE(std::filesystem::exists(row.partial))
            << "a partial of a version the list does not name is removed at the end";
    }
}

TEST_F(ResumedDownloadTest, TheGameFileKeepsItsOldContentUntilTheNewOneIsVerified) {
    writeFile(game / "big.pbo", "the old version");
    // The cut fault is one-shot, but the 503 fault has no only(1), so it answers every request
    // that follows.
    server.setFault(bigPath, Fault::cutAfterBytes(120'000).only(1));
    server.addFault(bigPath, Fault::withStatus(503));
    PatcherEnvironment oneAtATime = environment();
    oneAtATime.downloadConnections = 1;
    {
        Patcher patcher(oneAtATime);
        const RunRecord record = runToEnd(patcher, false);
        EXPECT_EQ(record.status, UpdateStatus::DownloadIssues);
        ASSERT_EQ(record.reports.size(), 1u);
        EXPECT_EQ(record.reports[0], std::string(notUpdatedHeading) +
                                         "\nbig.pbo (Error: downloading unsuccessful)\n\n");
    }
    EXPECT_EQ(readFile(game / "big.pbo"), "the old version");
    EXPECT_TRUE(readFile(partialOf(big)) == big.substr(0, 120'000))
        << "the bytes that arrived wait for the next run";
    // The cut costs no attempt: the ten 503s come after it.
    EXPECT_EQ(bigRanges().size(), 1u + maxDownloadAttempts);
    // The first 503 answered a range request from 120,000, so the partial outlived the cut and
    // each failing attempt.
    EXPECT_EQ(bigRanges()[1], "bytes=120000-");

    // The next run, with the server in order again, asks only for the rest.
    server.clearFaults(bigPath);
    Patcher patcher(oneAtATime);
    const RunRecord record = runToEnd(patcher, false);
    EXPECT_EQ(record.message, filesUpdatedMessage);
    // The partial left by the failed run lets this run ask only for the rest: one request more
    // than the first run's 1 + maxDownloadAttempts.
    EXPECT_EQ(bigRanges().back(), "bytes=120000-");
    EXPECT_EQ(bigRanges().size(), 2u + maxDownloadAttempts);
    EXPECT_TRUE(readFile(game / "big.pbo") == big) << "big.pbo is not the published one";
}

}  // namespace

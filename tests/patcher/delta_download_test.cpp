/*
 * Exercises delta downloads of one large file. When an older copy is in the game folder and the
 * file reaches the block map threshold, the patcher fetches the new version's block map and then
 * only ranges of the file. The fixture publishes the new content together with its map, named by
 * the content's MD5 under /dayz/blockmaps/. It records each fall-back cause through an observer,
 * under a mutex, and counts map, ranged and whole requests in the server's log from a starting
 * index. The tests check that each change shape fetches about what changed, that each fault falls
 * back to one whole download in the same run with its cause logged, and that ineligible files
 * never ask for a map.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "patcher/tree/block_map.hpp"
#include "patcher/tree/files_in_progress.hpp"
#include "support/patcher_fixture.hpp"

namespace {

// The remote path the server sees and the listed path with backslashes. The 20'000-byte threshold
// lies below the 100'000 and 300'000-byte files used here, so they qualify unless a row raises it.
const std::string bigPath = "/dayz/DZKestrelmor/data/big.pbo";
const std::string bigListed = "data\\big.pbo";
constexpr std::uint64_t threshold = 20'000;

class DeltaDownloadTest : public PatcherTest {
protected:
    // The fall-back observer appends to fallBacks under the fixture's mutex, since with several
    // connections it may be called from more than one thread.
    PatcherEnvironment deltaEnvironment(std::size_t connections) {
        PatcherEnvironment result = environment();
        result.downloadConnections = connections;
        result.blockMapThreshold = threshold;
        result.observer.deltaFellBack = [this](const std::string& path, const std::string& cause) {
            const std::lock_guard lock(mutex);
            fallBacks.push_back(path + ": " + cause);
        };
        return result;
    }

    // Writes the content to a scratch file and returns its block map, or an empty string after a
    // failed expectation. It serves both to publish maps and to measure their size.
    std::string mapOf(const std::string& content) {
        writeFile(temporary / "mapped", content);
        std::string error;
        const auto map = writeBlockMap(temporary / "mapped", error);
        EXPECT_TRUE(map) << error;
        return map.value_or("");
    }

    // The new version published with its map, the old one in the game folder.
    void prepare(const std::string& oldContent, const std::string& newContent) {
        // Clearing the game folder drops any file or partial left by the previous row. fallBacks
        // is cleared last, so each row sees only its own causes.
        std::filesystem::remove_all(game);
        writeFile(game / "data" / "big.pbo", oldContent);
        publishGame(server, {{"a.txt", "alpha"}, {bigListed, newContent}});
        writeFile(game / "a.txt", "alpha");
        // The map is stored under the MD5 of the new content, the name the patcher has to ask for.
        server.setFile("/dayz/blockmaps/" + md5Hex(newContent), mapOf(newContent));
        fallBacks.clear();
    }

    struct Requests {
        int maps = 0;
        int ranges = 0;
        int whole = 0;
    };

    // Counts only the requests from index `first` on. Any path under /dayz/blockmaps/ counts as a
    // map, and a request for the big file counts as a range when it has a Range header and as
    // whole when it has none. Other paths are ignored.
    Requests requestsSince(std::size_t first) const {
        Requests counted;
        const auto requests = server.requests();
        for (std::size_t index = first; index < requests.size(); ++index) {
            const RecordedRequest& request = requests[index];
            if (request.path.rfind("/dayz/blockmaps/", 0) == 0) {
                ++counted.maps;
            } else if (request.path == bigPath) {
                ++(request.header("range").empty() ? counted.whole : counted.ranges);
            }
        }
        return counted;
    }

    std::mutex mutex;
    std::vector<std::string> fallBacks;
};

// Each row changes the old version its way; the file comes out identical to
// the published one, through the map and range requests only, fetching
// about what changed.
TEST_F(DeltaDownloadTest, ChangeShapesFetchOnlyWhatChanged) {
    // The old file has 300'000 bytes, and each row's bound is counted in the blocks that
    // blockSizeFor picks for that size.
    const std::string old = contentOfSize(300'000, 3);
    const std::uint64_t block = blockSizeFor(old.size());
    const std::string fresh = contentOfSize(6'000, 4);
    auto overwritten = [&](std::size_t at, std::size_t count) {
        std::string changed = old;
        changed.replace(at, count, fresh.substr(0, count));
        return changed;
    };
    struct Case {
        const char* name;
        std::string newContent;
        std::uint64_t mostFileBytes;  // of the published file, sent in ranges
    };
    // A 500-byte change at 150'001 may straddle a block boundary, so two blocks are allowed. An
    // insertion adds its 6'000 new bytes plus the two blocks cut at its seams. "A block twice"
    // repeats block 2, which the old file already holds, so at most one block is fetched.
    const std::vector<Case> cases = {
        {"first block changed", overwritten(0, 100), block},
        {"last block changed", overwritten(old.size() - 10, 10), block},
        {"middle block changed", overwritten(150'001, 500), 2 * block},
        {"insertion", old.substr(0, 100'000) + fresh + old.substr(100'000), 6'000 + 2 * block},
        {"deletion", old.substr(0, 100'000) + old.substr(105'000), 2 * block},
        {"a block twice",
         old.substr(0, 50 * block) + old.substr(2 * block, block) + old.substr(50 * block), block},
        {"shrank", old.substr(0, 250'000), block},
        {"grew", old + fresh, 6'000 + block},
    };
    // Every row runs with one and with four connections, so ranges spread over parallel transfers
    // must still build the same file.
    for (const std::size_t connections : {1u, 4u}) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(connections) +
                         " connection(s)");
            prepare(old, row.newContent);
            const std::size_t before = server.requests().size();
            Patcher patcher(deltaEnvironment(connections));
            const RunRecord record = runToEnd(patcher, false);
            EXPECT_EQ(record.status, UpdateStatus::Finished) << record.message;
            EXPECT_TRUE(readFile(game / "data" / "big.pbo") == row.newContent)
                << "the updated file differs from the published one";
            // The streamed message is built only on failure, so front() is read only when the
            // vector is non-empty.
            EXPECT_TRUE(fallBacks.empty()) << fallBacks.front();
            const Requests requests = requestsSince(before);
            EXPECT_EQ(requests.maps, 1);
            EXPECT_EQ(requests.whole, 0);
            // The map is always fetched and counted, so fetched bytes lie between the map's size
            // and the map plus the row's bound. fileBytesWhole must still equal the file's full
            // size.
            const std::uint64_t mapBytes = mapOf(row.newContent).size();
            const std::uint64_t fetched = patcher.fileBytesFetched.load();
            EXPECT_GE(fetched, mapBytes);
            EXPECT_LE(fetched, mapBytes + row.mostFileBytes);
            EXPECT_EQ(patcher.fileBytesWhole.load(), row.newContent.size());
            EXPECT_FALSE(std::filesystem::exists(partialFolderOf(game)))
                << "the map or the built file stayed behind";
        }
    }
}

// Each row spoils the delta its way: the file is downloaded whole in the
// same run, comes out identical, and the log learns why.
TEST_F(DeltaDownloadTest, AnyTroubleFallsBackToAWholeDownload) {
    // 3'000 bytes of the 100'000-byte old file are overwritten at 50'000, so a working delta would
    // need only a few blocks.
    const std::string old = contentOfSize(100'000, 5);
    std::string changed = old;
    changed.replace(50'000, 3'000, contentOfSize(3'000, 6));
    struct Case {
        const char* name;
        std::string map;  // "" keeps the published one
        bool removeMap = false;
        std::vector<Fault> fileFaults;
        const char* cause;
    };
    // A valid map with its first byte replaced, expected to be refused with "not a block map".
    std::string otherMagic = mapOf(changed);
    otherMagic[0] = 'X';
    // Each cause is a substring the fall-back text must contain. only(1) makes the file fault hit
    // just the first request, as the 503 with only(3) elsewhere costs three failed requests, so
    // the whole download after it succeeds. A map of old+"x" describes another file, so it
    // mismatches the listed entry.
    const std::vector<Case> cases = {
        {"no map on the server", "", true, {}, "no block map"},
        {"a malformed map", otherMagic, false, {}, "not a block map"},
        {"a truncated map", mapOf(changed).substr(0, 100), false, {}, "bytes"},
        {"a map of another version", mapOf(old + "x"), false, {}, "listed file has"},
        {"200 to a range request", "", false, {Fault::ignoringRange().only(1)}, "part asked for"},
        {"another range than asked",
         "",
         false,
         {Fault::wrongContentRange("bytes 0-99/100000").only(1)},
         "part asked for"},
        {"a range cut short", "", false, {Fault::cutAfterBytes(10).only(1)}, "transfer failed"},
        {"blocks that do not verify",
         "",
         false,
         {Fault::servingWrong(contentOfSize(changed.size(), 9)).only(1)},
         "did not verify"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        prepare(old, changed);
        const std::string mapPath = "/dayz/blockmaps/" + md5Hex(changed);
        if (row.removeMap) {
            server.setFault(mapPath, Fault::withStatus(404));
        } else {
            // A fault set to apply to no request replaces whatever the previous row left on the
            // map path.
            server.setFault(mapPath, Fault{}.only(0));
        }
        if (!row.map.empty()) {
            server.setFile(mapPath, row.map);
        }
        server.setFault(bigPath, Fault{}.only(0));
        for (const Fault& fault : row.fileFaults) {
            server.addFault(bigPath, fault);
        }
        const std::size_t before = server.requests().size();
        Patcher patcher(deltaEnvironment(2));
        const RunRecord record = runToEnd(patcher, false);
        EXPECT_EQ(record.status, UpdateStatus::Finished) << record.message;
        EXPECT_TRUE(readFile(game / "data" / "big.pbo") == changed)
            << "the downloaded file differs from the published one";
        // Exactly one fall-back, naming the listed path and the row's cause, then exactly one
        // whole request for the big file.
        ASSERT_EQ(fallBacks.size(), 1u);
        EXPECT_NE(fallBacks[0].find(bigListed), std::string::npos) << fallBacks[0];
        EXPECT_NE(fallBacks[0].find(row.cause), std::string::npos)
            << "expected a cause with '" << row.cause << "', got: " << fallBacks[0];
        EXPECT_EQ(requestsSince(before).whole, 1);
        EXPECT_EQ(patcher.fileBytesWhole.load(), changed.size());
        // Leaves the map path inert, so a 404 from this row does not outlive the loop.
        server.setFault(mapPath, Fault{}.only(0));
    }
}

// No old version, a file below the threshold, or a partial of a whole
// download to continue: no map is asked for.
TEST_F(DeltaDownloadTest, OnlyLargeFilesWithAnOldVersionTryADelta) {
    const std::string content = contentOfSize(100'000, 7);
    struct Case {
        const char* name;
        std::uint64_t threshold;
        bool oldVersion;
        bool partial;
    };
    // The raised threshold of 100'001 is one byte above the 100'000-byte file. The partial row
    // stands for an interrupted whole download: 1000 bytes named from the content's MD5 and size,
    // which the patcher continues without asking for a map.
    const Case cases[] = {
        {"no old version", threshold, false, false},
        {"below the threshold", 100'001, true, false},
        {"a partial to continue", threshold, true, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The old version uses a different seed, so the file does need updating in every row.
        prepare(contentOfSize(100'000, 8), content);
        if (!row.oldVersion) {
            std::filesystem::remove(game / "data" / "big.pbo");
        }
        if (row.partial) {
            writeFile(partialFolderOf(game) / partialFileName(md5Hex(content), content.size()),
                      content.substr(0, 1000));
        }
        PatcherEnvironment environment = deltaEnvironment(1);
        environment.blockMapThreshold = row.threshold;
        const std::size_t before = server.requests().size();
        Patcher patcher(std::move(environment));
        EXPECT_EQ(runToEnd(patcher, false).status, UpdateStatus::Finished);
        EXPECT_TRUE(readFile(game / "data" / "big.pbo") == content);
        EXPECT_EQ(requestsSince(before).maps, 0);
    }
}

}  // namespace

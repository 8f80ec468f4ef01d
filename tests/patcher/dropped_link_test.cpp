#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/download/file_download.hpp"
#include "patcher/tree/files_in_progress.hpp"
#include "support/patcher_fixture.hpp"

namespace {

// Six files of 400 KB, four in flight, trickled so that every file in flight
// is in the middle of its body when the link drops under the first one.
class DroppedLinkTest : public PatcherTest {
protected:
    void SetUp() override {
        PatcherTest::SetUp();
        for (unsigned index = 0; index < 6; ++index) {
            files.push_back(
                {"addons\\f" + std::to_string(index) + ".pbo", contentOfSize(400'000, index + 11)});
            total += files.back().content.size();
        }
        publishGame(server, files);
    }

    // The first file's first `times` requests meet `drop`; every body trickles.
    void setFaults(Fault drop, int times) {
        drop.trickleBytes = trickle.trickleBytes;
        drop.trickleEvery = trickle.trickleEvery;
        for (const GameFile& file : files) {
            server.setFault(remotePathOf(file.listedPath), trickle);
        }
        const std::string first = remotePathOf(files.front().listedPath);
        server.setFault(first, drop.only(times));
        server.addFault(first, trickle);
    }

    PatcherEnvironment fourInFlight(std::chrono::milliseconds silence) const {
        PatcherEnvironment result = environment();
        result.downloadConnections = 4;
        result.serverSilenceLimit = silence;
        return result;
    }

    const Fault trickle = Fault::trickling(16 * 1024, 10ms);
    std::vector<GameFile> files;
    std::uint64_t total = 0;
};

// Each row cuts the transfers in flight; the run rides it out, every file is
// verified, and what arrived before the cut is continued, not fetched again.
TEST_F(DroppedLinkTest, ARunRidesOutADroppedLinkAndFetchesEachByteOnce) {
    struct Case {
        const char* name;
        Fault drop;
        int times;
    };
    const std::vector<Case> cases = {
        {"connections refused for 1 s", Fault::linkDownAfter(100'000, 1s), 1},
        {"connections refused for 3 s", Fault::linkDownAfter(100'000, 3s), 1},
        {"a body cut in its middle", Fault::cutAfterBytes(100'000), 1},
        {"cut more often than a file has attempts", Fault::cutAfterBytes(20'000),
         maxDownloadAttempts + 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(game);
        std::filesystem::create_directories(game);
        setFaults(row.drop, row.times);
        const std::uint64_t sentBefore = server.bodyBytesSent();

        Patcher patcher(fourInFlight(5s));
        const RunRecord record = runToEnd(patcher, false);

        EXPECT_EQ(record.status, UpdateStatus::Finished);
        EXPECT_TRUE(record.reports.empty());
        for (const GameFile& file : files) {
            std::string path = file.listedPath;
            std::replace(path.begin(), path.end(), '\\', '/');
            EXPECT_TRUE(readFile(game / path) == file.content)
                << path << " is not the published one";
        }
        EXPECT_EQ(patcher.fileBytesFetched.load(), total) << "a byte written twice";
        // What the server sent also counts the pieces the cuts lost on the way.
        EXPECT_LE(server.bodyBytesSent() - sentBefore, total + total / 20);
        EXPECT_GT(server.requestsFor(remotePathOf(files.front().listedPath)), row.times);
    }
}

// The link never comes back: once the server has answered nothing for the
// silence limit it is given up, and each file in flight keeps its partial
// for a later run.
TEST_F(DroppedLinkTest, AServerThatNeverComesBackIsGivenUpAfterTheSilenceLimit) {
    setFaults(Fault::linkDownAfter(100'000, Fault::forever), 1);
    PatcherEnvironment environment = fourInFlight(300ms);
    std::vector<std::string> causes;
    environment.observer.fileFailed = [&](const std::string&, const std::string& cause) {
        causes.push_back(cause);
    };

    Patcher patcher(environment);
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_EQ(record.status, UpdateStatus::DownloadIssues);
    ASSERT_EQ(record.reports.size(), 1u);
    ASSERT_FALSE(causes.empty());
    EXPECT_NE(causes.front().find("nothing from the server for 300 ms"), std::string::npos)
        << causes.front();
    EXPECT_EQ(patcher.filesDone.load(), 0u);
    const std::string& first = files.front().content;
    const auto partial = partialFolderOf(game) / partialFileName(md5Hex(first), first.size());
    ASSERT_TRUE(std::filesystem::exists(partial));
    EXPECT_GT(std::filesystem::file_size(partial), 0u);
    for (const GameFile& file : files) {
        std::string path = file.listedPath;
        std::replace(path.begin(), path.end(), '\\', '/');
        EXPECT_FALSE(std::filesystem::exists(game / path)) << path;
    }
}

}  // namespace

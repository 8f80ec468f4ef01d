/*
 * Tests that the updater works out how many bytes the download phase will still write, states
 * sizes in binary units, and refuses to start a download that does not fit the free space. The
 * free space is injected as a fixed number, so the check's threshold can be tested one byte at a
 * time. A small mounted volume then makes the disk really fill up during a run, to show that only
 * the file that hit the full disk fails and that nothing of it is left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "patcher/download/free_space.hpp"
#include "patcher/tree/files_in_progress.hpp"
#include "support/patcher_fixture.hpp"
#include "support/small_volume.hpp"

namespace {

namespace fs = std::filesystem;

// Every file below `folder` with its content, but the run's folder lock.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
    // Keyed by the path relative to `folder` with forward slashes, so snapshots taken before and
    // after a run can be compared directly.
    std::map<std::string, std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        // The lock file is left out because it appears as soon as a run takes the folder, so a run
        // that wrote nothing else would still differ from the snapshot.
        if (item.is_regular_file() && item.path().filename() != folderLockFileName) {
            found[item.path().lexically_relative(folder).generic_string()] = readFile(item.path());
        }
    }
    return found;
}

// Builds the checksum entry the same way a listing would, by parsing a one-line list made for the
// file, then sets whether it needs updating. at(0) throws if the line parses to nothing.
ChecksumEntry entryOf(const GameFile& file, bool needsUpdate) {
    const std::vector<ChecksumEntry> parsed =
        parseChecksumList(checksumLine(file.listedPath, file.content));
    ChecksumEntry entry = parsed.at(0);
    entry.needsUpdate = needsUpdate;
    return entry;
}

// What the download phase will still write: whole files, the rest of
// partial files, each listed copy of one content.
TEST(FreeSpace, BytesToWriteCountsWhatIsStillToCome) {
    TemporaryFolder temporary;
    const fs::path game = temporary.path();
    const GameFile large{"addons\\large.pbo", contentOfSize(30'000, 3)};
    const GameFile small{"a.pbo", contentOfSize(1'000, 4)};
    struct Case {
        const char* name;
        std::vector<ChecksumEntry> entries;
        std::uint64_t partialBytes;  // of large.pbo's partial; 0: none
        std::uint64_t expected;
    };
    // Worked examples: a 12,000-byte partial of the 30,000-byte file leaves 18,000 bytes, plus
    // 1,000 for a.pbo, which gives 19,000. A partial of 30,001 bytes is longer than the file, so
    // the whole 30,000 bytes count again. The same content listed twice counts twice: 60,000.
    const std::vector<Case> cases = {
        {"nothing to update", {entryOf(large, false), entryOf(small, false)}, 0, 0},
        {"whole files", {entryOf(large, true), entryOf(small, true)}, 0, 31'000},
        {"only the marked ones", {entryOf(large, false), entryOf(small, true)}, 0, 1'000},
        {"the rest of a partial", {entryOf(large, true), entryOf(small, true)}, 12'000, 19'000},
        {"a complete partial", {entryOf(large, true)}, 30'000, 0},
        {"a partial longer than the file is discarded", {entryOf(large, true)}, 30'001, 30'000},
        {"the same content listed twice",
         {entryOf(large, true), entryOf({"copy.pbo", large.content}, true)},
         0,
         60'000},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The partial folder is cleared for each row so that the previous row's partial is not
        // counted.
        fs::remove_all(partialFolderOf(game));
        if (row.partialBytes > 0) {
            std::string partial = large.content;
            // resize cuts the content short, or pads it with 'x' past its end when the row asks
            // for 30,001 bytes.
            partial.resize(row.partialBytes, 'x');
            writeFile(partialPathOf(game, row.entries.at(0)), partial);
        }
        EXPECT_EQ(bytesToWrite(game, row.entries), row.expected);
    }
}

// Below 1024 bytes the size is shown exactly, with "byte" only for 1. Above that it is shown with
// one decimal: 2,000,000 / 1,048,576 ≈ 1.91, shown as 1.9 MiB, and UINT64_MAX comes to just under
// 16 EiB.
TEST(FreeSpace, SizesAreShownInTheirUnit) {
    EXPECT_EQ(sizeText(0), "0 bytes");
    EXPECT_EQ(sizeText(1), "1 byte");
    EXPECT_EQ(sizeText(1023), "1023 bytes");
    EXPECT_EQ(sizeText(1024), "1.0 KiB");
    EXPECT_EQ(sizeText(2'000'000), "1.9 MiB");
    EXPECT_EQ(sizeText(5ull << 30), "5.0 GiB");
    EXPECT_EQ(sizeText(UINT64_MAX), "16.0 EiB");
}

// A game whose update needs 31,000 bytes beside a file kept as it is.
class FreeSpaceRunTest : public PatcherTest {
protected:
    // keep.pbo already matches the published copy, so the update needs 1,000 + 30,000 = 31,000
    // bytes.
    void SetUp() override {
        PatcherTest::SetUp();
        publishGame(server, files);
        writeFile(game / "keep.pbo", "kept as it was");
    }

    // The free-space function ignores the path and reports `bytes`, and each notice is collected
    // so the test can check it.
    PatcherEnvironment withFreeSpace(std::uint64_t bytes) {
        PatcherEnvironment result = environment();
        result.freeSpace = [bytes](const fs::path&) { return std::optional<std::uint64_t>(bytes); };
        result.observer.notice = [this](const std::string& text) { notices.push_back(text); };
        return result;
    }

    int gameFileRequests() const {
        int count = 0;
        for (const GameFile& file : files) {
            count += server.requestsFor(remotePathOf(file.listedPath));
        }
        return count;
    }

    const std::vector<GameFile> files = {{"a.pbo", contentOfSize(1'000, 1)},
                                         {"keep.pbo", "kept as it was"},
                                         {"addons\\large.pbo", contentOfSize(30'000, 2)}};
    std::vector<std::string> notices;
};

// Too little room stops the run before its first request for a game file,
// saying how much is needed and how much is free; exactly enough goes on.
TEST_F(FreeSpaceRunTest, ADownloadThatDoesNotFitStopsBeforeAnyWrite) {
    const auto before = filesBelow(game);
    // One byte short. Both 31,000 and 30,999 round to 30.3 KiB, which is why the report also asks
    // the player to free "1 byte or more".
    Patcher patcher(withFreeSpace(30'999));
    const RunRecord record = runToEnd(patcher, false, {true});

    EXPECT_EQ(record.status, UpdateStatus::LocalIssues);
    EXPECT_EQ(record.message, localIssuesMessage);
    const std::vector<std::string> reports = {
        "There is not enough free space to update the game:\n\n30.3 KiB needed, 30.3 KiB "
        "free\non the drive of the game folder.\nFree 1 byte or more and try again."};
    EXPECT_EQ(record.reports, reports);
    EXPECT_EQ(notices, std::vector<std::string>{"Not enough free space in " + game.string() +
                                                ": the download needs 31000 bytes (30.3 KiB), "
                                                "30999 bytes (30.3 KiB) are free; nothing was "
                                                "written"});
    EXPECT_EQ(gameFileRequests(), 0);
    EXPECT_EQ(filesBelow(game), before) << "the game folder was written";
    // Only the checksum list was fetched, once.
    EXPECT_EQ(server.requestsFor("/dayz/checksums.txt"), 1) << "one server is enough to know";

    notices.clear();
    // Exactly the needed amount is enough to go on.
    Patcher enough(withFreeSpace(31'000));
    const RunRecord updated = runToEnd(enough, false);
    EXPECT_EQ(updated.status, UpdateStatus::Finished);
    EXPECT_EQ(updated.message, filesUpdatedMessage);
    EXPECT_TRUE(updated.reports.empty());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(readFile(game / "addons" / "large.pbo"), files[2].content);
}

// The volume said it had room, then filled up (another program wrote to it):
// the file that met the full disk fails on its first attempt, the others go
// on, and nothing of it is left to hold the space.
TEST_F(FreeSpaceRunTest, ADiskFillingUpDuringTheDownloadCostsOneAttempt) {
    // 3,000,000 bytes cannot fit on a 1,048,576-byte volume, yet the injected free space of 2^40
    // bytes lets the check before the download pass.
    const GameFile huge{"addons\\huge.pbo", contentOfSize(3'000'000, 5)};
    std::vector<GameFile> published = files;
    published.insert(published.begin(), huge);
    publishGame(server, published);
    fs::remove_all(game);
    fs::create_directories(game);
    const SmallVolume volume(game, 1u << 20);
    // Mounting a small volume may not be possible on every machine, so the test is skipped rather
    // than failed.
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.skipReason();
    }
    // The game folder was removed and made again before mounting, so the kept file must be written
    // again.
    writeFile(game / "keep.pbo", "kept as it was");
    PatcherEnvironment environment = withFreeSpace(1ull << 40);
    // One connection, so the downloads do not run side by side.
    environment.downloadConnections = 1;
    Patcher patcher(environment);
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_EQ(record.status, UpdateStatus::LocalIssues);
    EXPECT_EQ(record.message, localIssuesMessage);
    const std::vector<std::string> reports = {
        std::string(notUpdatedHeading) +
        "\naddons\\huge.pbo (Error: downloading unsuccessful)\n\n"};
    EXPECT_EQ(record.reports, reports);
    // One request: the file that met the full disk is not downloaded again.
    EXPECT_EQ(server.requestsFor(remotePathOf(huge.listedPath)), 1);
    EXPECT_FALSE(fs::exists(game / "addons" / "huge.pbo"));
    EXPECT_TRUE(!fs::exists(partialFolderOf(game)) || fs::is_empty(partialFolderOf(game)))
        << "the part that fitted still holds the space";
    // The other published files still arrive intact, including keep.pbo, which was left as it was.
    for (const GameFile& file : files) {
        std::string path = file.listedPath;
        std::replace(path.begin(), path.end(), '\\', '/');
        EXPECT_TRUE(readFile(game / path) == file.content) << path << " is not the published one";
    }
}

}  // namespace

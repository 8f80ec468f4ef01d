// The record of verified large files: a large file changed behind the
// record's back is found and fetched by a normal run, an untouched one is not
// read, and a damaged record only costs a hash. What was read is counted by
// phaseBytes, which the check raises by every byte it hashes.

#include <gtest/gtest.h>

#include <set>

#include "patcher/check/local_check.hpp"
#include "patcher/check/verified_files.hpp"
#include "support/patcher_fixture.hpp"

namespace {

namespace fs = std::filesystem;

class VerifiedFilesTest : public PatcherTest {
protected:
    PatcherEnvironment withDataFolder() const {
        PatcherEnvironment recorded = environment();
        recorded.dataFolder = data;
        return recorded;
    }

    fs::path recordFile() const { return data / verifiedFilesName; }

    const fs::path data = temporary.path() / "data";
    // A completed run also adopts the game folder.
    const std::set<std::string> onlyTheRecord{"data", "data/" + std::string(verifiedFilesName),
                                              "data/" + std::string(adoptedFoldersName)};
};

// The fault: a wrong body of the right size for a large file was kept, and
// the next normal run said every file was up to date.
TEST_F(VerifiedFilesTest, ALargeFileChangedBehindTheRecordIsFetchedAgain) {
    const std::string changed = contentOfSize(digestLimit + 10, 1);
    const std::string untouched = contentOfSize(digestLimit, 2);
    publishGame(
        server,
        {{"addons\\changed.pbo", changed}, {"untouched.pbo", untouched}, {"small.pbo", "s"}});
    fs::create_directories(data);
    Patcher patcher(withDataFolder());

    RunRecord record = runToEnd(patcher, false);
    ASSERT_EQ(record.message, filesUpdatedMessage);
    EXPECT_TRUE(fs::is_regular_file(recordFile())) << "downloads are recorded";

    record = runToEnd(patcher, false);
    EXPECT_EQ(record.message, filesUpToDateMessage);
    EXPECT_EQ(patcher.phaseBytes.load(), 1u) << "only the small file is read";

    // Same size, another content, another time: what a wrong download of the
    // past, a crash or another program leaves.
    const fs::path target = game / "addons" / "changed.pbo";
    const auto recordedTime = fs::last_write_time(target);
    std::string damaged = changed;
    damaged[digestLimit / 3] ^= 0x20;
    writeFile(target, damaged);
    fs::last_write_time(target, recordedTime + std::chrono::seconds(3));

    record = runToEnd(patcher, false);
    EXPECT_EQ(record.message, filesUpdatedMessage);
    EXPECT_TRUE(readFile(target) == changed) << "the published content is back";
    EXPECT_EQ(server.requestsFor(remotePathOf("addons\\changed.pbo")), 2);
    EXPECT_EQ(server.requestsFor(remotePathOf("untouched.pbo")), 1);
    EXPECT_TRUE(readFile(game / "untouched.pbo") == untouched);

    record = runToEnd(patcher, false);
    EXPECT_EQ(record.message, filesUpToDateMessage);
    EXPECT_EQ(patcher.phaseBytes.load(), 1u) << "the new download was recorded, nothing re-read";

    // The check-files command empties the data folder and rebuilds the record.
    record = runToEnd(patcher, true);
    EXPECT_EQ(record.message, filesUpToDateMessage);
    EXPECT_EQ(patcher.phaseBytes.load(), changed.size() + untouched.size() + 1);
    record = runToEnd(patcher, false);
    EXPECT_EQ(patcher.phaseBytes.load(), 1u) << "the full check recorded what it hashed";

    // A file the list no longer names leaves the record with it.
    publishGame(server, {{"untouched.pbo", untouched}, {"small.pbo", "s"}});
    EXPECT_NE(readFile(recordFile()).find("changed.pbo"), std::string::npos);
    record = runToEnd(patcher, false);
    EXPECT_EQ(record.message, filesUpToDateMessage);
    EXPECT_EQ(readFile(recordFile()).find("changed.pbo"), std::string::npos);
    EXPECT_NE(readFile(recordFile()).find("untouched.pbo"), std::string::npos);
    EXPECT_EQ(outsideGameFolder(), onlyTheRecord);
}

// A file whose recorded time and size still hold is known by its recorded
// digest: a new version of the same size is fetched without reading the old.
TEST_F(VerifiedFilesTest, ANewVersionOfTheSameSizeIsFetchedUnread) {
    const std::string first = contentOfSize(digestLimit, 3);
    const std::string second = contentOfSize(digestLimit, 4);
    publishGame(server, {{"big.pbo", first}});
    fs::create_directories(data);
    Patcher patcher(withDataFolder());
    ASSERT_EQ(runToEnd(patcher, false).message, filesUpdatedMessage);

    publishGame(server, {{"big.pbo", second}});
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_EQ(record.message, filesUpdatedMessage);
    EXPECT_TRUE(readFile(game / "big.pbo") == second);
    EXPECT_EQ(runToEnd(patcher, false).message, filesUpToDateMessage);
    EXPECT_EQ(patcher.phaseBytes.load(), 0u);
    EXPECT_EQ(outsideGameFolder(), onlyTheRecord);
}

// Whatever the record file holds, the run goes on: a record it cannot trust
// whole is no record, so the large file is hashed once and recorded again.
TEST_F(VerifiedFilesTest, ADamagedRecordIsIgnored) {
    const std::string big = contentOfSize(digestLimit, 5);
    const std::string digest = md5Hex(big);
    const std::string header = "kestrel verified files 1\n" + game.generic_string() + "\n";
    publishGame(server, {{"big.pbo", big}});
    writeFile(game / "big.pbo", big);
    const FileStamp stamp = stampOf(game / "big.pbo").value();
    const std::string size = std::to_string(stamp.size);
    const std::string time = std::to_string(stamp.modified);
    // Each would claim the file good, or good under another digest, if it
    // were read in part.
    const std::string wrongDigest = std::string(32, 'e');
    const std::string line = size + "\t" + time + "\t" + wrongDigest + "\tbig.pbo\n";
    struct Case {
        const char* name;
        std::string content;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"not a record", "\x89PNG\r\n\x1a\n garbage \xff\xfe"},
        {"another format", "kestrel verified files 2\n" + game.generic_string() + "\n" + line},
        {"another game folder", "kestrel verified files 1\n/elsewhere/DayZ\n" + line},
        {"cut short", header + line.substr(0, line.size() - 1)},
        {"a damaged line after a good one", header + line + "12\tx\t" + wrongDigest + "\ty.pbo\n"},
        {"a digest of 31 digits",
         header + size + "\t" + time + "\t" + digest.substr(1) + "\tbig.pbo\n" + line},
        {"a size that is not a number",
         header + "5M\t" + time + "\t" + digest + "\tz.pbo\n" + line},
        {"a line without its path", header + size + "\t" + time + "\t" + digest + "\t\n" + line},
        {"a folder in place of the file", ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove_all(data);
        if (std::string(row.name) == "a folder in place of the file") {
            fs::create_directories(recordFile());
        } else {
            writeFile(recordFile(), row.content);
        }
        Patcher patcher(withDataFolder());
        RunRecord record = runToEnd(patcher, false);
        EXPECT_EQ(record.message, filesUpToDateMessage);
        EXPECT_EQ(patcher.phaseBytes.load(), big.size()) << "hashed, since nothing is trusted";
        EXPECT_TRUE(readFile(game / "big.pbo") == big);
        if (fs::is_regular_file(recordFile())) {
            record = runToEnd(patcher, false);
            EXPECT_EQ(record.message, filesUpToDateMessage);
            EXPECT_EQ(patcher.phaseBytes.load(), 0u) << "recorded again, and trusted";
        }
    }
    EXPECT_EQ(server.requestsFor(remotePathOf("big.pbo")), 0);
}

// A record written and loaded again holds what was remembered and forgotten;
// an entry is trusted only with its exact size and time.
TEST(VerifiedFilesRecord, ReadsBackWhatWasWritten) {
    TemporaryFolder folder;
    const fs::path file = folder / verifiedFilesName;
    const fs::path game = folder / "DayZ";
    const std::string digest = std::string(32, 'a');
    VerifiedFiles written;
    written.load(file, game, false);
    written.remember("a.pbo", {7'000'000, 123}, digest);
    written.remember("b\\caf\xC3\xA9 x.pbo", {8'000'000, -5}, digest);
    written.remember("gone.pbo", {9'000'000, 1}, digest);
    written.forget("gone.pbo");
    written.remember("bad digest.pbo", {9'000'000, 1}, "ABC");
    ASSERT_TRUE(written.save());

    VerifiedFiles read;
    read.load(file, game, false);
    EXPECT_EQ(read.digestIfUnchanged("a.pbo", {7'000'000, 123}).value_or("none"), digest);
    EXPECT_EQ(read.digestIfUnchanged("b\\caf\xC3\xA9 x.pbo", {8'000'000, -5}).value_or("none"),
              digest);
    EXPECT_FALSE(read.digestIfUnchanged("a.pbo", {7'000'000, 124})) << "another time";
    EXPECT_FALSE(read.digestIfUnchanged("a.pbo", {7'000'001, 123})) << "another size";
    EXPECT_FALSE(read.digestIfUnchanged("gone.pbo", {9'000'000, 1})) << "forgotten";
    EXPECT_FALSE(read.digestIfUnchanged("bad digest.pbo", {9'000'000, 1}));

    VerifiedFiles otherFolder;
    otherFolder.load(file, folder / "Other", false);
    EXPECT_FALSE(otherFolder.digestIfUnchanged("a.pbo", {7'000'000, 123}));
    VerifiedFiles fresh;
    fresh.load(file, game, true);
    EXPECT_FALSE(fresh.digestIfUnchanged("a.pbo", {7'000'000, 123})) << "started empty";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{std::string(verifiedFilesName)})
        << "no temporary file is left beside the record";
}

// The record is written through no link planted at its name: the link is
// replaced, its target untouched.
TEST(VerifiedFilesRecord, NeverWritesThroughALink) {
    TemporaryFolder folder;
    const fs::path target = folder / "elsewhere.txt";
    writeFile(target, "the player's file");
    const fs::path data = folder / "data";
    fs::create_directories(data);
    fs::create_symlink(target, data / verifiedFilesName);
    VerifiedFiles linked;
    linked.load(data / verifiedFilesName, folder / "DayZ", false);
    linked.remember("a.pbo", {7'000'000, 1}, std::string(32, 'b'));
    ASSERT_TRUE(linked.save());
    EXPECT_EQ(readFile(target), "the player's file");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / verifiedFilesName)));
}

// A data folder that cannot hold the record (here a file stands at its
// name, which stops root too) is told once per run, by name.
TEST(VerifiedFilesRecord, TellsAnUnwritableDataFolderOnce) {
    TemporaryFolder folder;
    const fs::path notAFolder = folder / "file-as-data";
    writeFile(notAFolder, "a file where the data folder should be");
    std::vector<std::string> told;
    VerifiedFiles blocked;
    blocked.tellSaveFailuresTo([&told](const std::string& text) { told.push_back(text); });
    blocked.load(notAFolder / verifiedFilesName, folder / "DayZ", false);
    for (const char* path : {"a.pbo", "b.pbo"}) {
        blocked.remember(path, {7'000'000, 1}, std::string(32, 'b'));
        EXPECT_FALSE(blocked.save());
    }
    ASSERT_EQ(told.size(), 1u) << "told once per run";
    EXPECT_NE(told[0].find("The data folder " + notAFolder.string() + " cannot be written"),
              std::string::npos)
        << told[0];
    EXPECT_EQ(readFile(notAFolder), "a file where the data folder should be");
}

}  // namespace

// The first run in a folder that holds files of the player's own: nothing is
// deleted before the player agrees, and a folder that a run has made the
// community's is kept in step as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "patcher/check/adopted_folders.hpp"
#include "patcher/patcher_run.hpp"
#include "support/patcher_fixture.hpp"

namespace fs = std::filesystem;

namespace {

// What Steam's DayZ folder holds beside the game files the community lists.
const std::vector<std::pair<std::string, std::string>> steamFiles = {
    {"!Workshop/@SomeMod/mod.cpp", "class CfgMods { name = \"SomeMod\"; };"},
    {"dta/core.pbo", std::string(3000, 'c')},
    {"steam_appid.txt", "221100"},
};
// The question the run is expected to show for the player's files. The three files hold 36 + 3000
// + 6 = 3042 bytes, and 3042 / 1024 ≈ 2.97, shown as 3.0 KiB. The out-of-date DayZ_x64.exe is not
// among them, because the community lists it.
const std::string steamQuestion =
    "This folder holds 3 files (3.0 KiB) that the community's game does not include.\n"
    "Updating here deletes them:\n\n!Workshop/@SomeMod/mod.cpp\ndta/core.pbo\nsteam_appid.txt";
// The community's game as the server publishes it. The listed path addons\a.pbo is checked later
// at game/addons/a.pbo, so a backslash in a listing stands for a folder separator.
const std::vector<GameFile> communityGame = {{"DayZ_x64.exe", "the community's build"},
                                             {"addons\\a.pbo", "alpha"}};

// Each test starts from a game folder that holds the player's three files, an empty folder and an
// out-of-date copy of a listed file.
class FirstRunTest : public PatcherTest {
public:
    // The table test calls this again for each case after removing the game and data folders, so
    // it must rebuild everything from nothing. The outdated DayZ_x64.exe shows whether the listed
    // files were updated, and the empty folder shows whether pruning ran.
    void SetUp() override {
        PatcherTest::SetUp();
        publishGame(server, communityGame);
        for (const auto& [relative, content] : steamFiles) {
            writeFile(game / relative, content);
        }
        writeFile(game / "DayZ_x64.exe", "Steam's build");
        fs::create_directories(game / "!Workshop" / "empty");
    }

    // Points the run's data folder into the temporary folder, so the adopted-folders record the
    // run reads and writes is the same one the test inspects through `record`.
    PatcherEnvironment withData() const {
        PatcherEnvironment result = environment();
        result.dataFolder = data;
        return result;
    }

    // True only when every one of the player's files is present with its original content; one
    // missing or changed file makes it false.
    bool steamFilesThere() const {
        for (const auto& [relative, content] : steamFiles) {
            if (!fs::exists(game / relative) || readFile(game / relative) != content) {
                return false;
            }
        }
        return true;
    }

    // Kept below the temporary folder, so each test begins with no record of adopted folders.
    const fs::path data = temporary.path() / "appdata" / "DayZ";
    const fs::path record = data / adoptedFoldersName;
};

// Table-driven: each case prepares the record, runs once with its own answers to any question, and
// checks either that everything was deleted and updated or that nothing at all was touched.
TEST_F(FirstRunTest, AsksBeforeDeletingInAFolderNoRunHasAdopted) {
    struct Case {
        const char* name;
        std::function<void(FirstRunTest&)> before;
        bool fullCheck;
        // The answers given to the questions in turn; the cases that expect no question pass none.
        std::vector<bool> answers;
        std::vector<std::string> reports;
        UpdateStatus status;
        std::string_view message;
        bool deleted;  // the unlisted files are gone and the game is the community's
    };
    const std::vector<Case> cases = {
        {"new folder, the player keeps the files",
         [](FirstRunTest&) {},
         false,
         {false},
         {steamQuestion},
         UpdateStatus::FilesNotChecked,
         unlistedFilesKeptMessage,
         false},
        {"new folder, the player agrees",
         [](FirstRunTest&) {},
         false,
         {true},
         {steamQuestion},
         UpdateStatus::Finished,
         filesUpdatedMessage,
         true},
        {"a full check asks as well",
         [](FirstRunTest&) {},
         true,
         {false},
         {steamQuestion},
         UpdateStatus::FilesNotChecked,
         unlistedFilesKeptMessage,
         false},
        {"a folder a run has completed in",
         [](FirstRunTest& test) { ASSERT_TRUE(recordAdoptedFolder(test.record, test.game)); },
         false,
         {},
         {},
         UpdateStatus::Finished,
         filesUpdatedMessage,
         true},
        {"a full check keeps the record of adopted folders",
         [](FirstRunTest& test) { ASSERT_TRUE(recordAdoptedFolder(test.record, test.game)); },
         true,
         {},
         {},
         UpdateStatus::Finished,
         filesUpdatedMessage,
         true},
        {"the folder named with a trailing separator and a dot",
         [](FirstRunTest& test) {
             // The record names the folder with "/./" appended, yet the run treats the folder as
             // adopted, so that spelling of the same folder still matches.
             ASSERT_TRUE(recordAdoptedFolder(test.record, test.game.string() + "/./"));
         },
         false,
         {},
         {},
         UpdateStatus::Finished,
         filesUpdatedMessage,
         true},
        {"another folder adopted, not this one",
         [](FirstRunTest& test) {
             // A record that names only a sibling folder does not adopt this one, so the question
             // is still asked.
             ASSERT_TRUE(recordAdoptedFolder(test.record, test.temporary.path() / "DayZ Other"));
         },
         false,
         {false},
         {steamQuestion},
         UpdateStatus::FilesNotChecked,
         unlistedFilesKeptMessage,
         false},
        {"a damaged record names no folder",
         [](FirstRunTest& test) { writeFile(test.record, test.game.generic_string() + "\n"); },
         false,
         {false},
         {steamQuestion},
         UpdateStatus::FilesNotChecked,
         unlistedFilesKeptMessage,
         false},
    };
    // The fixture's SetUp ran once for the whole test, so each case clears what the previous case
    // deleted, updated or recorded and rebuilds it before it runs.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove_all(game);
        fs::remove_all(data);
        SetUp();
        testCase.before(*this);
        // Counted before the run, so the keep branch can show that declining also held back the
        // download of the listed file, not only the deletions.
        const int gameRequests = server.requestsFor("/dayz/DZKestrelmor/DayZ_x64.exe");
        Patcher patcher(withData());
        const RunRecord run = runToEnd(patcher, testCase.fullCheck, testCase.answers);

        EXPECT_EQ(run.reports, testCase.reports);
        EXPECT_EQ(run.status, testCase.status);
        EXPECT_EQ(run.message, testCase.message);
        if (testCase.deleted) {
            for (const auto& [relative, content] : steamFiles) {
                EXPECT_FALSE(fs::exists(game / relative)) << relative;
            }
            // !Workshop held the mod's folder and an already empty folder. Both are gone once
            // their files are deleted.
            EXPECT_FALSE(fs::exists(game / "!Workshop")) << "emptied folders are pruned";
            EXPECT_EQ(readFile(game / "DayZ_x64.exe"), "the community's build");
            EXPECT_EQ(readFile(game / "addons" / "a.pbo"), "alpha");
            EXPECT_TRUE(isAdoptedFolder(record, game));
        } else {
            EXPECT_TRUE(steamFilesThere()) << "a file of the player's was changed";
            EXPECT_TRUE(fs::is_directory(game / "!Workshop" / "empty")) << "nothing is pruned";
            EXPECT_EQ(readFile(game / "DayZ_x64.exe"), "Steam's build");
            EXPECT_FALSE(fs::exists(game / "addons"));
            EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/DayZ_x64.exe"), gameRequests);
            // Only a run that completes records the folder, so declining leaves the question to be
            // asked again next time.
            EXPECT_FALSE(isAdoptedFolder(record, game)) << "keeping the files adopts nothing";
        }
    }
}

// With the player's files removed, no question is due. The first run fails on a missing download,
// and only the second run, which completes, adopts the folder.
TEST_F(FirstRunTest, OnlyACompletedRunAdoptsAFolderThatHeldNothingOfThePlayers) {
    for (const auto& [relative, content] : steamFiles) {
        fs::remove(game / relative);
    }
    // Without a.pbo on the server, the first run ends with DownloadIssues.
    server.removeFile("/dayz/DZKestrelmor/addons/a.pbo");
    Patcher failing(withData());
    const RunRecord failed = runToEnd(failing, false);
    EXPECT_TRUE(failed.reports.size() == 1 && failed.reports[0].starts_with("Following files"))
        << "only the download report, no question";
    EXPECT_EQ(failed.status, UpdateStatus::DownloadIssues);
    EXPECT_FALSE(isAdoptedFolder(record, game)) << "a run that failed adopts nothing";

    // Publishing again restores a.pbo, so the next run can complete.
    publishGame(server, communityGame);
    Patcher completing(withData());
    EXPECT_EQ(runToEnd(completing, false).status, UpdateStatus::Finished);
    EXPECT_TRUE(isAdoptedFolder(record, game));

    // From now on the folder is the community's: a new file goes unasked.
    writeFile(game / "steam_appid.txt", "221100");
    // Once the folder is adopted, a newly added unlisted file is deleted without a question being
    // asked.
    Patcher later(withData());
    const RunRecord after = runToEnd(later, false);
    EXPECT_TRUE(after.reports.empty());
    EXPECT_EQ(after.status, UpdateStatus::Finished);
    EXPECT_FALSE(fs::exists(game / "steam_appid.txt"));
}

// The run must stop before it writes anything while it waits for the player's answer.
TEST_F(FirstRunTest, ARestartWhileTheQuestionWaitsDeletesNothing) {
    Patcher patcher(withData());
    startPatcher(patcher, false);
    ASSERT_TRUE(waitFor([&] { return patcher.waitingForDecision.load(); }));
    EXPECT_EQ(patcher.reportQuestion.load(), ReportQuestion::DeleteUnlisted);
    EXPECT_EQ(patcher.unlistedFiles.load(), 3u);
    // 3000 + 36 + 6 = 3042 bytes, the same total the question shows as 3.0 KiB.
    EXPECT_EQ(patcher.unlistedBytes.load(), 3000u + steamFiles[0].second.size() + 6u);
    // Setting the restart flag ends the waiting worker; join blocks until it has. The checks that
    // follow show that nothing was deleted or updated before the answer came.
    patcher.restartPending.store(true);
    patcher.worker.join();
    EXPECT_TRUE(steamFilesThere());
    EXPECT_EQ(readFile(game / "DayZ_x64.exe"), "Steam's build");
}

// The record must name each folder given to it, and only those. After it is cut short, only what
// was written whole may still name a folder.
TEST(AdoptedFolders, TheRecordReadsBackOnlyWhatWasWrittenWhole) {
    TemporaryFolder temporary;
    const fs::path record = temporary.path() / "data" / adoptedFoldersName;
    const fs::path first = temporary.path() / "DayZ";
    const fs::path second = temporary.path() / "DayZ Kestrelmor";
    EXPECT_FALSE(isAdoptedFolder(record, first)) << "no record names no folder";

    ASSERT_TRUE(recordAdoptedFolder(record, first));
    ASSERT_TRUE(recordAdoptedFolder(record, second));
    ASSERT_TRUE(recordAdoptedFolder(record, first)) << "a folder named once stays named";
    EXPECT_TRUE(isAdoptedFolder(record, first));
    EXPECT_TRUE(isAdoptedFolder(record, second));
    // A folder below an adopted folder is not adopted itself.
    EXPECT_FALSE(isAdoptedFolder(record, temporary.path() / "DayZ Kestrelmor" / "sub"));
    const std::string whole = readFile(record);
    // Three calls leave three line feeds, which pins the layout the cuts below rely on.
    EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 3) << whole;

    // A record cut inside its last line never names the shorter path.
    writeFile(record, whole.substr(0, whole.size() - std::string(" Kestrelmor\n").size()));
    EXPECT_TRUE(isAdoptedFolder(record, first));
    EXPECT_FALSE(isAdoptedFolder(record, first.string() + " "));
    // When only the final line feed is dropped, the unterminated last line names nothing.
    writeFile(record, whole.substr(0, whole.size() - 1));
    EXPECT_FALSE(isAdoptedFolder(record, second)) << "the last line without its line feed";
}

#ifndef _WIN32
// Built only off Windows, where a path may contain a line feed. Since the record keeps one folder
// per line, such a path is refused, and neither the whole path nor its first part is read back as
// adopted.
TEST(AdoptedFolders, AFolderWithALineBreakInItsPathIsNeverRecorded) {
    TemporaryFolder temporary;
    const fs::path record = temporary.path() / adoptedFoldersName;
    const fs::path folder = temporary.path() / "DayZ\nother";
    EXPECT_FALSE(recordAdoptedFolder(record, folder));
    EXPECT_FALSE(isAdoptedFolder(record, folder));
    EXPECT_FALSE(isAdoptedFolder(record, temporary.path() / "DayZ"));
}
#endif

}  // namespace

/*
 * Runs the whole Patcher against local TestHttpServer instances and checks how each run ends: its
 * status, its message, the report texts the player was shown, and the server request counts. Scene
 * builds a fresh server, game folder and environment for each row of the outcome table; the other
 * tests use the PatcherTest fixture. runToEnd drives a run, replying to each report with the
 * answers it is given. The restart tests instead start the patcher themselves, wait for
 * waitingForDecision, then answer or restart, and join patcher.worker so every check runs after
 * the worker is done.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "support/patcher_fixture.hpp"
#include "support/unopenable_file.hpp"

namespace {

// The backslash is the listed form; the file lands at data/b.pbo under the game folder.
const std::vector<GameFile> smallGame = {{"a.pbo", "alpha"}, {"data\\b.pbo", "bravo"}};

// One row of the table of outcomes: a fresh server and game folder, changed by
// `setup`, then a whole run.
struct Scene {
    TemporaryFolder temporary;
    // Declared after temporary, so it is initialised from an already created folder; swapping the
    // two members would break this.
    std::filesystem::path game = temporary.path() / "DayZ";
    TestHttpServer server;
    PatcherEnvironment environment;
    std::vector<std::unique_ptr<UnopenableFile>> lockedFiles;

    Scene() {
        // Nested empty folders that show whether a run pruned them: they must vanish only when the
        // run reached its passes.
        std::filesystem::create_directories(game / "empty" / "chain");
        // The one server gives the patch info, names itself as the only update server and holds
        // the game.
        publishPatchInfo(server, "", server.base());
        publishGame(server, smallGame);
        environment.patchInfoServers = {server.base()};
        environment.gameFolder = game;
        // Short limits keep the rows that fail or retry fast.
        environment.transfer.stallLimit = 1s;
        environment.retryPause = 1ms;
        environment.reportPoll = 2ms;
        // Any run that ends the process fails the test.
        environment.endProcess = [] { ADD_FAILURE() << "the process was to end"; };
    }
    void lockFile(const std::string& relative) {
        // The locks live as long as the scene, so the file stays unopenable for the whole run.
        lockedFiles.push_back(std::make_unique<UnopenableFile>(game / relative));
    }
};

TEST(PatcherRun, EndsWithTheOutcomeOfWhatHappened) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> setup;
        // The player's replies, in order, to each report that asks for a decision.
        std::vector<bool> answers;
        UpdateStatus status;
        std::string_view message;
        std::vector<std::string> reportLines;  // empty: no report expected
        bool reachesPasses;
    };
    // In the "cannot be written" row, a.pbo is made a folder holding a file, so the game file
    // cannot be written there; that is reported as downloading unsuccessful with LocalIssues.
    const std::vector<Case> cases = {
        {"no built-in server delivers",
         [](Scene& scene) {
             // Removing the built-in file and adding a dead address makes every patch info server
             // fail, which gives Failed with the no-internet message.
             scene.server.removeFile("/dayz/latest.txt");
             // Nothing listens on port 1.
             scene.environment.patchInfoServers.push_back("http://127.0.0.1:1");
         },
         {},
         UpdateStatus::Failed,
         noInternetMessage,
         {},
         false},
        {"no update server key",
         [](Scene& scene) {
             // A patch info file without update_servers: the updater counts as off, not as failed.
             scene.server.setFile("/dayz/latest.txt", "launcher_md5 =\nlauncher_size = 3\n");
         },
         {},
         UpdateStatus::Finished,
         updaterDisabledMessage,
         {},
         false},
        {"update servers only separators",
         [](Scene& scene) { publishPatchInfo(scene.server, "", ";;"); },
         {},
         UpdateStatus::Finished,
         updaterDisabledMessage,
         {},
         false},
        {"keys under a section header",
         [](Scene& scene) {
             // Parses as a patch info file, because a key is present, but its value under the
             // section is not read; the server list is therefore empty and the updater is off.
             scene.server.setFile("/dayz/latest.txt",
                                  "[launcher]\nupdate_servers = " + scene.server.base() + "\n");
         },
         {},
         UpdateStatus::Finished,
         updaterDisabledMessage,
         {},
         false},
        {"checksum list missing",
         [](Scene& scene) { scene.server.removeFile("/dayz/checksums.txt"); },
         {},
         UpdateStatus::ChecksumListFailed,
         checksumListNotLoadedMessage,
         {},
         true},
        {"checksum list empty",
         [](Scene& scene) { scene.server.setFile("/dayz/checksums.txt", ""); },
         {},
         UpdateStatus::ChecksumListFailed,
         checksumListNotLoadedMessage,
         {},
         true},
        {"checksum list over the memory cap",
         [](Scene& scene) {
             // Room for the patch info, not for a list of four lines.
             scene.environment.transfer.maxBodyBytes = 120;
             // Four checksum lines exceed the 120-byte cap.
             std::string list;
             for (const char* name : {"a.pbo", "b.pbo", "c.pbo", "d.pbo"}) {
                 list += checksumLine(name, "content");
             }
             scene.server.setFile("/dayz/checksums.txt", list);
         },
         {},
         UpdateStatus::ChecksumListFailed,
         checksumListNotLoadedMessage,
         {},
         true},
        {"checksum list corrupted",
         [](Scene& scene) { scene.server.setFile("/dayz/checksums.txt", "<html>x</html>\n"); },
         {},
         UpdateStatus::ChecksumListFailed,
         checksumListCorruptedMessage,
         {},
         true},
        {"a file not checked, player does not continue",
         [](Scene& scene) { scene.lockFile("a.pbo"); },
         {false},
         UpdateStatus::FilesNotChecked,
         filesNotCheckedMessage,
         {std::string(notCheckedHeading) + "\na.pbo (Error: failed to open for checking)\n\n"},
         true},
        {"a file not checked, player continues, nothing else to update",
         [](Scene& scene) {
             scene.lockFile("a.pbo");
             // b.pbo already matches, so once the player goes past the unchecked a.pbo nothing is
             // left to fetch.
             writeFile(scene.game / "data" / "b.pbo", "bravo");
         },
         {true},
         UpdateStatus::FilesNotChecked,
         nothingToUpdateButNotCheckedMessage,
         {std::string(notCheckedHeading) + "\na.pbo (Error: failed to open for checking)\n\n"},
         true},
        {"a file not checked, player continues, the rest updated",
         [](Scene& scene) { scene.lockFile("a.pbo"); },
         {true},
         UpdateStatus::Finished,
         filesUpdatedMessage,
         {std::string(notCheckedHeading) + "\na.pbo (Error: failed to open for checking)\n\n"},
         true},
        {"a file served wrong",
         [](Scene& scene) {
             // The served bytes differ from the published "bravo", so the download fails
             // verification.
             scene.server.setFault("/dayz/DZKestrelmor/data/b.pbo", Fault::servingWrong("BRAVO"));
         },
         {},
         UpdateStatus::DownloadIssues,
         downloadIssuesMessage,
         {std::string(notUpdatedHeading) + "\ndata\\b.pbo (Error: verification failed)\n\n"},
         true},
        {"a file that cannot be written",
         [](Scene& scene) { writeFile(scene.game / "a.pbo" / "inner" / "f", "x"); },
         {},
         UpdateStatus::LocalIssues,
         localIssuesMessage,
         {std::string(notUpdatedHeading) + "\na.pbo (Error: downloading unsuccessful)\n\n"},
         true},
        {"every file missing",
         [](Scene&) {},
         {},
         UpdateStatus::Finished,
         filesUpdatedMessage,
         {},
         true},
        {"every file in place",
         [](Scene& scene) {
             // Both files already match the list, so nothing is downloaded and the message is the
             // up-to-date one.
             writeFile(scene.game / "a.pbo", "alpha");
             writeFile(scene.game / "data" / "b.pbo", "bravo");
         },
         {},
         UpdateStatus::Finished,
         filesUpToDateMessage,
         {},
         true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new Scene per row, so servers, folders and locks never carry over between rows.
        Scene scene;
        testCase.setup(scene);
        Patcher patcher(scene.environment);
        const RunRecord record = runToEnd(patcher, false, testCase.answers);

        EXPECT_EQ(record.status, testCase.status);
        EXPECT_EQ(record.message, testCase.message);
        EXPECT_EQ(record.reports, testCase.reportLines);
        // The "empty" folder exists only when the run stopped before its passes.
        EXPECT_EQ(std::filesystem::exists(scene.game / "empty"), !testCase.reachesPasses)
            << "empty folders are pruned only by a run that reached its passes";
        EXPECT_TRUE(std::filesystem::is_directory(scene.game)) << "the game folder stays";
    }
}

TEST(PatcherRun, FallsBackToTheNextServerOfEachList) {
    TemporaryFolder temporary;
    const std::filesystem::path game = temporary.path() / "DayZ";
    std::filesystem::create_directories(game);
    TestHttpServer brokenPatchInfo;
    TestHttpServer patchInfo;
    TestHttpServer brokenMirror;
    TestHttpServer mirror;
    // A duplicated key does not parse: that server counts as unreachable.
    brokenPatchInfo.setFile("/dayz/latest.txt", "update_servers = x\nupdate_servers = y\n");
    // The empty entries between separators are skipped, leaving brokenMirror then mirror.
    publishPatchInfo(patchInfo, "", brokenMirror.base() + ";;" + mirror.base() + ";");
    publishGame(mirror, smallGame);
    // brokenMirror holds a file but no checksum list, so the run leaves it after the list request
    // and never asks it for a.pbo.
    brokenMirror.setFile("/dayz/DZKestrelmor/a.pbo", "alpha");

    PatcherEnvironment environment;
    environment.patchInfoServers = {brokenPatchInfo.base(), patchInfo.base()};
    environment.gameFolder = game;
    environment.retryPause = 1ms;
    Patcher patcher(environment);
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_EQ(record.status, UpdateStatus::Finished);
    EXPECT_EQ(record.message, filesUpdatedMessage);
    EXPECT_EQ(brokenMirror.requestsFor("/dayz/checksums.txt"), 1);
    EXPECT_EQ(brokenMirror.requestsFor("/dayz/DZKestrelmor/a.pbo"), 0);
    EXPECT_EQ(mirror.requestsFor("/dayz/checksums.txt"), 1);
    EXPECT_EQ(mirror.requestsFor("/dayz/latest.txt"), 0) << "update servers give no patch info";
    EXPECT_EQ(readFile(game / "data" / "b.pbo"), "bravo");
}

class PatcherRunTest : public PatcherTest {};

TEST_F(PatcherRunTest, EndsAfterTheLastServerWhateverItsPassLeft) {
    TestHttpServer second;
    TestHttpServer third;
    for (TestHttpServer* update : {&server, &second, &third}) {
        publishGame(*update, smallGame);
    }
    publishPatchInfo(server, "", server.base() + ";" + second.base() + ";" + third.base());
    // Locked for the whole test, so the pass on every server reports a.pbo as not checked.
    UnopenableFile locked(game / "a.pbo");
    Patcher patcher(environment());
    // Four "no" answers for three reports: the test expects only three, one per server.
    const RunRecord record = runToEnd(patcher, false, {false, false, false, false});

    EXPECT_EQ(record.status, UpdateStatus::FilesNotChecked);
    EXPECT_EQ(record.message, filesNotCheckedMessage);
    EXPECT_EQ(record.reports.size(), 3u) << "one report per server, none after the last";
    for (TestHttpServer* update : {&server, &second, &third}) {
        EXPECT_EQ(update->requestsFor("/dayz/checksums.txt"), 1) << "each server tried once";
    }
}

TEST_F(PatcherRunTest, ReportsDownloadIssuesOnlyOnTheLastServer) {
    TestHttpServer second;
    publishGame(server, smallGame);
    publishGame(second, smallGame);
    // The first server fails with 404 and the second serves wrong bytes; only the second failure
    // may reach the player.
    server.setFault("/dayz/DZKestrelmor/a.pbo", Fault::withStatus(404));
    second.setFault("/dayz/DZKestrelmor/a.pbo", Fault::servingWrong("nope"));
    publishPatchInfo(server, "", server.base() + ";" + second.base());
    Patcher patcher(environment());
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_EQ(record.status, UpdateStatus::DownloadIssues);
    ASSERT_EQ(record.reports.size(), 1u);
    EXPECT_EQ(record.reports[0],
              std::string(notUpdatedHeading) + "\na.pbo (Error: verification failed)\n\n")
        << "the report is the last server's";
}

TEST_F(PatcherRunTest, TryAgainEndsTheRunningRunBeforeAnyOtherServer) {
    TestHttpServer second;
    publishGame(server, smallGame);
    publishGame(second, smallGame);
    publishPatchInfo(server, "", server.base() + ";" + second.base());
    // Held in a unique_ptr so the lock can be released while the run waits for the player.
    auto locked = std::make_unique<UnopenableFile>(game / "a.pbo");
    Patcher patcher(environment());

    startPatcher(patcher, false);
    while (!patcher.waitingForDecision.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(1ms);
    }
    // Unlocking before "try again" lets the new run check a.pbo on the first server and finish
    // there.
    locked.reset();
    tryAgain(patcher);
    patcher.worker.join();

    EXPECT_EQ(patcher.status.load(), UpdateStatus::Finished);
    EXPECT_EQ(patcher.statusMessage.get(), filesUpdatedMessage);
    EXPECT_EQ(second.requestedPaths().size(), 0u)
        << "the restarted run went on to the second server";
    // Two list requests: one from the run that waited and one from the run that replaced it.
    EXPECT_EQ(server.requestsFor("/dayz/checksums.txt"), 2) << "old run and new run";
}

TEST_F(PatcherRunTest, RestartingTheWindowsWayNeverLeavesAReportNobodyAnswers) {
    TestHttpServer second;
    publishGame(server, smallGame);
    publishGame(second, smallGame);
    publishPatchInfo(server, "", server.base() + ";" + second.base());
    // Stays locked, so both the old run and the new one report a.pbo.
    UnopenableFile locked(game / "a.pbo");
    Patcher patcher(environment());

    startPatcher(patcher, false);
    while (!patcher.waitingForDecision.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(1ms);
    }
    // "Try again" as the window does it: the flag cleared, then a new run,
    // which waits for the old one; that one must end on its own.
    patcher.waitingForDecision.store(false, std::memory_order_release);
    startPatcher(patcher, false);

    // A player thread answers "no" to each report until the worker ends; `over` is set only after
    // the join, so no report can be missed.
    const RunRecord record = [&] {
        RunRecord result{};
        std::atomic<bool> over{false};
        std::thread player([&] {
            while (!over) {
                if (patcher.waitingForDecision.load(std::memory_order_acquire)) {
                    result.reports.push_back(patcher.reportText.get());
                    answerReport(patcher, false);
                }
                std::this_thread::sleep_for(1ms);
            }
        });
        patcher.worker.join();
        over = true;
        player.join();
        return result;
    }();
    // Two reports, not more: the old run's leftover report is never shown again.
    EXPECT_EQ(record.reports.size(), 2u) << "the new run asks on each of its two servers";
    EXPECT_EQ(patcher.status.load(), UpdateStatus::FilesNotChecked);
}

TEST_F(PatcherRunTest, FullCheckEmptiesTheDataFolderBeforeAnyServerButKeepsThePlayersFiles) {
    const std::filesystem::path data = temporary.path() / "data" / "DayZ";
    // In the order of a sorted listing.
    const std::vector<std::string> kept = {"launcher.log", "launcher.log.1", "nickName",
                                           "speedLimit"};
    // Players' files at the top of the data folder, whose contents must survive a full check.
    for (const std::string& name : kept) {
        writeFile(data / name, "kept " + name);
    }
    // Only those names at the top count; anything else of any kind goes.
    writeFile(data / "sub" / "x", "x");
    writeFile(data / "sub" / "nickName", "not the player's");
    writeFile(data / "nickName.old", "a copy");
    std::filesystem::create_directories(data / "empty");
    // Without patch info both runs end Failed before any server, which proves the folder is
    // emptied before any server is contacted.
    server.removeFile("/dayz/latest.txt");
    PatcherEnvironment withData = environment();
    withData.dataFolder = data;

    Patcher normal(withData);
    runToEnd(normal, false);
    EXPECT_TRUE(std::filesystem::exists(data / "sub" / "x")) << "a normal run keeps the data";

    Patcher full(withData);
    const RunRecord record = runToEnd(full, true);
    EXPECT_EQ(record.status, UpdateStatus::Failed);
    std::vector<std::string> left;
    // The listing is sorted before the comparison, and kept is already in sorted order.
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, kept) << "only the nickname and the log stay";
    for (const std::string& name : kept) {
        EXPECT_EQ(readFile(data / name), "kept " + name);
    }
}

TEST_F(PatcherRunTest, FetchesTheLinksTextUntilItHasIt) {
    publishGame(server, smallGame);
    server.setFile("/dayz/news.txt", "website = https://example.org/\r\n");
    // Only the first request for news.txt gets a 404; later ones get the file.
    server.setFault("/dayz/news.txt", Fault::withStatus(404).only(1));
    Patcher patcher(environment());

    runToEnd(patcher, false);
    EXPECT_EQ(patcher.linksText.get(), "") << "a failed fetch leaves it empty";
    runToEnd(patcher, false);
    EXPECT_EQ(patcher.linksText.get(), "website = https://example.org/\r\n");
    runToEnd(patcher, true);
    // The second run fetches it, and the third run, a full check, does not ask again.
    EXPECT_EQ(server.requestsFor("/dayz/news.txt"), 2) << "kept once fetched";
}

}  // namespace

/*
 * Tests the step that replaces the running launcher before any game file is checked. SetUp puts an
 * older launcher in the game folder, serves a small shell script as the published launcher, and
 * publishes one game file. Each test then publishes patch info with a digest and runs a Patcher
 * whose environment names the running launcher and only records the end-process call. A matching
 * download is written to latest_launcher.exe, made executable and started. A digest equal to the
 * running launcher's skips the step, and every failure leaves the folder and the running launcher
 * as they were.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "support/patcher_fixture.hpp"

namespace {

// Stands in for the published launcher: records how it was started, in the
// folder it was started from.
const std::string publishedLauncher = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > started.txt\n";

class LauncherUpdateTest : public PatcherTest {
public:
    void SetUp() override {
        PatcherTest::SetUp();
        writeFile(game / "Launcher.exe", "the running, older launcher");
        server.setFile("/dayz/DZKestrelmor/Launcher.exe", publishedLauncher);
        publishGame(server, {{"a.pbo", "alpha"}});
    }
    // Built afresh from the base environment on each call; endProcess only sets a flag, so the
    // test process keeps running when the patcher ends.
    PatcherEnvironment launcherEnvironment() {
        PatcherEnvironment environment = this->environment();
        environment.runningExecutable = game / "Launcher.exe";
        environment.endProcess = [this] { processEnded = true; };
        return environment;
    }
    void publishPatchInfo(const std::string& digest) {
        ::publishPatchInfo(server, digest, server.base());
    }
    // Stays false unless the patcher calls endProcess; it is never reset, so a test that runs
    // several times must see it false after every run.
    std::atomic<bool> processEnded{false};
};

TEST_F(LauncherUpdateTest, StartsTheVerifiedPublishedLauncherAndEnds) {
    ::publishPatchInfo(server, md5Hex(publishedLauncher), server.base(), publishedLauncher.size());
    Patcher patcher(launcherEnvironment());
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_TRUE(processEnded);
    EXPECT_EQ(record.status, UpdateStatus::UpdatingLauncher) << "nothing runs after the start";
    EXPECT_EQ(patcher.launcherHeadline.get(), "Updating your launcher to v3.0.0.9");
    // The launcher's bytes are the whole total, since no game file is looked at in this run.
    EXPECT_EQ(patcher.fileBytesTotal.load(), publishedLauncher.size());
    const std::filesystem::path latest = game / "latest_launcher.exe";
    EXPECT_EQ(readFile(latest), publishedLauncher);
    EXPECT_NE(std::filesystem::status(latest).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::none)
        << "a downloaded launcher is given the owner's execute permission";
    const std::filesystem::path started = game / "started.txt";
    // The script runs in its own process and may not have written yet, so poll up to 500 times at
    // 10 ms each, five seconds in all.
    for (int wait = 0; wait < 500 && readFile(started).empty(); ++wait) {
        std::this_thread::sleep_for(10ms);
    }
    // The script writes $# and then each argument, one per line, to a file named relative to its
    // working folder, so finding it in the game folder proves that folder was used.
    EXPECT_EQ(readFile(started), "1\n-update\n")
        << "one argument, and the launcher's folder as working folder";
    EXPECT_EQ(server.requestsFor("/dayz/checksums.txt"), 0) << "no game file is looked at";
}

TEST_F(LauncherUpdateTest, KeepsAnIdenticalLauncherAndGoesOn) {
    // A digest written in capitals names the same launcher.
    std::string capitals = md5Hex("the running, older launcher");
    // The cast to unsigned char keeps toupper defined for every char value.
    for (char& character : capitals) {
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    }
    // The second run finds the game files of the first one in place.
    const std::pair<std::string, std::string_view> runs[] = {
        {md5Hex("the running, older launcher"), filesUpdatedMessage},
        {capitals, filesUpToDateMessage},
    };
    // Each run republishes the patch info and builds a new Patcher, but the game folder keeps what
    // the first run wrote.
    for (const auto& [digest, message] : runs) {
        SCOPED_TRACE(digest);
        publishPatchInfo(digest);
        Patcher patcher(launcherEnvironment());
        const RunRecord record = runToEnd(patcher, false);

        EXPECT_EQ(record.message, message);
        EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/Launcher.exe"), 0);
        EXPECT_FALSE(processEnded);
    }
}

TEST_F(LauncherUpdateTest, LeavesNothingBehindWhenTheLauncherCannotBeUpdated) {
    struct Case {
        const char* name;
        std::function<void(LauncherUpdateTest&)> setup;
    };
    const std::vector<Case> cases = {
        {"published file differs from the digest",
         [](LauncherUpdateTest& test) { test.publishPatchInfo(md5Hex("another launcher")); }},
        {"published file missing",
         [](LauncherUpdateTest& test) {
             test.publishPatchInfo(md5Hex(publishedLauncher));
             test.server.setFault("/dayz/DZKestrelmor/Launcher.exe",
                                  Fault::withStatus(404).only(1));
         }},
        {"digest empty", [](LauncherUpdateTest& test) { test.publishPatchInfo(""); }},
    };
    // The cases share one fixture, so files and request counts carry over; the count of list
    // requests is therefore taken just before each run.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.setup(*this);
        const int listRequests = server.requestsFor("/dayz/checksums.txt");
        Patcher patcher(launcherEnvironment());
        const RunRecord record = runToEnd(patcher, false);

        EXPECT_EQ(record.status, UpdateStatus::Failed);
        EXPECT_EQ(record.message, launcherNotUpdatedMessage);
        EXPECT_FALSE(processEnded);
        EXPECT_FALSE(std::filesystem::exists(game / "latest_launcher.exe"));
        EXPECT_FALSE(std::filesystem::exists(game / "started.txt"));
        EXPECT_EQ(server.requestsFor("/dayz/checksums.txt"), listRequests)
            << "no further server and no game file";
        EXPECT_EQ(readFile(game / "Launcher.exe"), "the running, older launcher");
    }
}

TEST_F(LauncherUpdateTest, KeepsATargetItCouldNotOpen) {
    publishPatchInfo(md5Hex(publishedLauncher));
    // A folder now holds the target name, so it cannot be opened as a file.
    writeFile(game / "latest_launcher.exe" / "inner", "not ours");
    Patcher patcher(launcherEnvironment());
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_EQ(record.status, UpdateStatus::Failed);
    EXPECT_EQ(record.message, launcherNotUpdatedMessage);
    EXPECT_EQ(readFile(game / "latest_launcher.exe" / "inner"), "not ours");
    // The target is opened before the download starts, so failing to open it costs no request.
    EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/Launcher.exe"), 0) << "no request is sent";
}

}  // namespace

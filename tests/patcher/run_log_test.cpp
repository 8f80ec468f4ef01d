// The launcher's log: what a run did and why it failed, one line each, kept
// small by rotation.

#include <gtest/gtest.h>

#include <sstream>

#include "patcher/run_log.hpp"
#include "support/failure_cases.hpp"
#include "support/patcher_fixture.hpp"
#include "support/test_files.hpp"

namespace {

// The lines without their time stamp ("2024-05-01T18:04:09Z ").
std::vector<std::string> entriesOf(const std::filesystem::path& file) {
    // Each line must have a T at index 10 and "Z " at index 19, the shape of the stamp, before its
    // first 21 characters are dropped.
    std::vector<std::string> entries;
    for (const std::string& line : linesOf(readFile(file))) {
        // More than 21 characters, so every entry left after the stamp has at least one character.
        EXPECT_GT(line.size(), 21u);
        EXPECT_EQ(line[10], 'T') << line;
        EXPECT_EQ(line.substr(19, 2), "Z ") << line;
        entries.push_back(line.substr(21));
    }
    return entries;
}

// A whole-entry match; where an entry ends in a varying part, the test checks a prefix instead.
bool holds(const std::vector<std::string>& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// Puts all entries in a failure message, one per line.
std::string joined(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) {
        text += entry + "\n";
    }
    return text;
}

class RunLogTest : public PatcherTest {
protected:
    PatcherEnvironment loggedEnvironment() {
        // The folder is made first, since the rotation test shows a log whose folder is missing is
        // skipped without being created.
        std::filesystem::create_directories(data);
        PatcherEnvironment logged = environment();
        logged.observer = runLogObserver(log);
        return logged;
    }

    // Declared before log, so it is set when log is built from it.
    std::filesystem::path data = temporary.path() / "data";
    RunLog log{data};
};

TEST_F(RunLogTest, EachFailureIsLoggedWithItsAddressAndCause) {
    // Each failure case writes to its own folder and log, so each row's entries are checked alone:
    // the start, the one failed fetch with its cause, and the end with status 0.
    for (const FailureCase& row : patchServerFailureCases(server, server.base())) {
        SCOPED_TRACE(row.name);
        const std::filesystem::path folder = data / row.name;
        std::filesystem::create_directories(folder);
        RunLog rowLog(folder);
        PatcherEnvironment logged = environment();
        logged.observer = runLogObserver(rowLog);
        // Only the failing server is listed, so no other server can answer the patch info request.
        logged.patchInfoServers = {row.patchServer};
        logged.transfer.firstByteLimit = failureCaseFirstByteLimit;
        Patcher patcher(logged);
        runToEnd(patcher, false);

        const std::vector<std::string> entries = entriesOf(rowLog.file());
        const std::vector<std::string> expected = {
            "Update run started",
            "Could not fetch " + row.patchServer + "/dayz/latest.txt: " + row.cause,
            "Update run ended with status 0: There is no internet connection! Try again later.",
        };
        EXPECT_EQ(entries, expected) << joined(entries);
    }
}

TEST_F(RunLogTest, ARunLogsItsRequestsAndDeletedFiles) {
    publishGame(server, {{"addons\\a.pbo", "new a"}});
    writeFile(game / "addons" / "stray.pbo", "not listed");
    Patcher patcher(loggedEnvironment());
    // The true argument makes the run a full check, which the first entry names.
    runToEnd(patcher, true);

    const std::vector<std::string> entries = entriesOf(log.file());
    EXPECT_EQ(entries.front(), "Update run started (full check)");
    const std::string patchInfoFetched =
        "Fetched " + server.url("/dayz/latest.txt") + ": HTTP 200, ";
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
        return entry.rfind(patchInfoFetched, 0) == 0;
    })) << joined(entries);
    // The published path uses a backslash, but the log writes a slash.
    EXPECT_TRUE(holds(entries, "Deleted addons/stray.pbo (not in the checksum list)"))
        << joined(entries);
    // 5 bytes is the length of "new a".
    EXPECT_TRUE(holds(entries, "Fetched " + server.url("/dayz/DZKestrelmor/addons/a.pbo") +
                                   ": HTTP 200, 5 bytes"))
        << joined(entries);
    EXPECT_EQ(entries.back(),
              "Update run ended with status 8: All files have been successfully "
              "updated!");
}

// A captive portal's page is logged as no patch info file, and the next
// built-in server is asked; a portal alone is no internet connection.
TEST_F(RunLogTest, AnAnswerThatIsNoPatchInfoFileIsLoggedAndPassedOver) {
    TestHttpServer portal;
    portal.setFile("/dayz/latest.txt", "<html><body>Sign in to the hotel Wi-Fi</body></html>\n");
    publishGame(server, {{"a.pbo", "alpha"}});
    const std::string logged =
        portal.url("/dayz/latest.txt") + ": the answer is not a patch info file (an HTML page)";
    // With the portal first, its page is logged either way; only with the published server after
    // it does the run succeed.
    for (const bool realServerNext : {true, false}) {
        SCOPED_TRACE(realServerNext ? "the published server next" : "the portal alone");
        const std::filesystem::path folder = data / (realServerNext ? "next" : "alone");
        std::filesystem::create_directories(folder);
        RunLog rowLog(folder);
        // loggedEnvironment is called for the data folder it makes; the observer is then pointed
        // at this row's log.
        PatcherEnvironment environment = loggedEnvironment();
        environment.observer = runLogObserver(rowLog);
        environment.patchInfoServers = {portal.base()};
        if (realServerNext) {
            environment.patchInfoServers.push_back(server.base());
        }
        Patcher patcher(environment);
        const RunRecord record = runToEnd(patcher, false);

        const std::vector<std::string> entries = entriesOf(rowLog.file());
        EXPECT_TRUE(holds(entries, logged)) << joined(entries);
        if (realServerNext) {
            EXPECT_EQ(record.message, filesUpdatedMessage);
            EXPECT_EQ(readFile(game / "a.pbo"), "alpha");
        } else {
            EXPECT_EQ(record.status, UpdateStatus::Failed);
            EXPECT_EQ(record.message, noInternetMessage);
        }
    }
}

TEST(RunLogRotationTest, AFullLogBecomesTheOlderOneAndStartsAgain) {
    TemporaryFolder folder;
    // Each line is 21 + 10 + 1 = 32 bytes: three fit in 100 bytes.
    RunLog log(folder.path(), 100);
    for (int number = 0; number < 8; ++number) {
        log.write("line " + std::to_string(number) + "\nhalf");
    }
    const auto current = entriesOf(folder / "launcher.log");
    const auto older = entriesOf(folder / "launcher.log.1");
    EXPECT_EQ(current, (std::vector<std::string>{"line 6 half", "line 7 half"}));
    EXPECT_EQ(older, (std::vector<std::string>{"line 3 half", "line 4 half", "line 5 half"}));

    // A log that cannot be written is skipped without a word.
    RunLog nowhere(folder / "missing" / "folder");
    // Writing to a missing folder neither fails the test nor creates the folder.
    nowhere.write("lost");
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

}  // namespace

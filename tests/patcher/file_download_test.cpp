#include <gtest/gtest.h>

#include "patcher/file_download.hpp"
#include "support/patcher_fixture.hpp"
#include "support/unopenable_file.hpp"

namespace {

class FileDownloadTest : public PatcherTest {};

TEST_F(FileDownloadTest, RetriesATransferThatFailsThenGoesOn) {
    publishGame(server, {{"a.pbo", "alpha"}, {"b.pbo", "bravo"}, {"data\\my file.pbo", "blank"}});
    server.setFault("/dayz/DZKestrelmor/a.pbo", Fault::withStatus(503).only(3));
    server.setFault("/dayz/DZKestrelmor/b.pbo", Fault::stalling().only(1));
    PatcherEnvironment shortStall = environment();
    shortStall.transfer.stallLimit = 300ms;

    Patcher patcher(shortStall);
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_EQ(record.status, UpdateStatus::Finished);
    EXPECT_EQ(record.message, filesUpdatedMessage);
    EXPECT_TRUE(record.reports.empty());
    EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/a.pbo"), 4);
    EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/b.pbo"), 2);
    EXPECT_EQ(readFile(game / "a.pbo"), "alpha");
    EXPECT_EQ(readFile(game / "b.pbo"), "bravo");
    EXPECT_EQ(readFile(game / "data" / "my file.pbo"), "blank");
    const auto targets = server.requestedTargets();
    EXPECT_NE(std::find(targets.begin(), targets.end(), "/dayz/DZKestrelmor/data/my%20file.pbo"),
              targets.end())
        << "a blank travels encoded";
    EXPECT_EQ(patcher.filesDone.load(), 3u);
    EXPECT_EQ(patcher.filesTotal.load(), 3u);
}

TEST_F(FileDownloadTest, GivesUpOnAFileAfterTenAttemptsAndVisitsNothingAfterIt) {
    struct Case {
        const char* name;
        std::function<void(FileDownloadTest&)> setup;
        UpdateStatus status;
        std::string reason;
        int requests;
    };
    const std::vector<Case> cases = {
        {"served wrong",
         [](FileDownloadTest& test) {
             test.server.setFault("/dayz/DZKestrelmor/bad.pbo", Fault::servingWrong("other"));
         },
         UpdateStatus::DownloadIssues, "verification failed", 10},
        {"never served",
         [](FileDownloadTest& test) {
             test.server.setFault("/dayz/DZKestrelmor/bad.pbo", Fault::withStatus(404));
         },
         UpdateStatus::DownloadIssues, "downloading unsuccessful", 10},
        {"target cannot be written",
         [](FileDownloadTest& test) { writeFile(test.game / "bad.pbo" / "inner" / "f", "x"); },
         UpdateStatus::LocalIssues, "downloading unsuccessful", 0},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::filesystem::remove_all(game);
        std::filesystem::create_directories(game);
        server.removeFile("/dayz/checksums.txt");
        publishGame(server, {{"a.pbo", "alpha"}, {"bad.pbo", "bad"}, {"z.pbo", "zulu"}});
        server.clearFaults("/dayz/DZKestrelmor/bad.pbo");
        testCase.setup(*this);
        const int before = server.requestsFor("/dayz/DZKestrelmor/bad.pbo");
        const int zuluBefore = server.requestsFor("/dayz/DZKestrelmor/z.pbo");

        PatcherEnvironment oneAtATime = environment();
        oneAtATime.downloadConnections = 1;
        Patcher patcher(oneAtATime);
        const RunRecord record = runToEnd(patcher, false);

        EXPECT_EQ(record.status, testCase.status);
        ASSERT_EQ(record.reports.size(), 1u);
        EXPECT_EQ(record.reports[0], std::string(notUpdatedHeading) +
                                         "\nbad.pbo (Error: " + testCase.reason + ")\n\n");
        EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/bad.pbo") - before, testCase.requests);
        EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/z.pbo"), zuluBefore)
            << "entries after the failing one are not visited";
        EXPECT_EQ(readFile(game / "a.pbo"), "alpha");
        EXPECT_FALSE(std::filesystem::exists(game / "z.pbo"));
    }
}

TEST_F(FileDownloadTest, ClearsCheckMarksOnlyUpToTheFileThatFailed) {
    publishGame(server, {{"early.pbo", "e"}, {"bad.pbo", "bad"}, {"late.pbo", "l"}});
    server.setFault("/dayz/DZKestrelmor/bad.pbo", Fault::servingWrong("other"));
    UnopenableFile early(game / "early.pbo");
    UnopenableFile late(game / "late.pbo");

    PatcherEnvironment oneAtATime = environment();
    oneAtATime.downloadConnections = 1;
    Patcher patcher(oneAtATime);
    const RunRecord record = runToEnd(patcher, false, {true});

    EXPECT_EQ(record.status, UpdateStatus::DownloadIssues);
    ASSERT_EQ(record.reports.size(), 2u);
    EXPECT_EQ(record.reports[1], std::string(notUpdatedHeading) +
                                     "\nbad.pbo (Error: verification failed)"
                                     "\nlate.pbo (Error: failed to open for checking)\n");
}

}  // namespace

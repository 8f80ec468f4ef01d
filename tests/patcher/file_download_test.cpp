#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "patcher/download/file_download.hpp"
#include "support/file_held_for_reading.hpp"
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

// A file the server fails ends the phase: ten attempts, or two when both
// verify wrong alike (the server serves another file) or when the server
// answers that it does not have the file.
TEST_F(FileDownloadTest, GivesUpOnAFileTheServerFailsAndVisitsNothingAfterIt) {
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
             test.server.setFault("/dayz/DZKestrelmor/bad.pbo", Fault::servingWrong("BAD"));
         },
         UpdateStatus::DownloadIssues, "verification failed", 2},
        {"not found",
         [](FileDownloadTest& test) {
             test.server.setFault("/dayz/DZKestrelmor/bad.pbo", Fault::withStatus(404));
         },
         UpdateStatus::DownloadIssues, "downloading unsuccessful", missingFileAttempts},
        {"gone",
         [](FileDownloadTest& test) {
             test.server.setFault("/dayz/DZKestrelmor/bad.pbo", Fault::withStatus(410));
         },
         UpdateStatus::DownloadIssues, "downloading unsuccessful", missingFileAttempts},
        {"a server error",
         [](FileDownloadTest& test) {
             test.server.setFault("/dayz/DZKestrelmor/bad.pbo", Fault::withStatus(500));
         },
         UpdateStatus::DownloadIssues, "downloading unsuccessful", maxDownloadAttempts},
        {"missing, then unavailable",
         [](FileDownloadTest& test) {
             test.server.setFault("/dayz/DZKestrelmor/bad.pbo", Fault::withStatus(404).only(1));
             test.server.addFault("/dayz/DZKestrelmor/bad.pbo", Fault::withStatus(503));
         },
         UpdateStatus::DownloadIssues, "downloading unsuccessful", maxDownloadAttempts},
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
    server.setFault("/dayz/DZKestrelmor/bad.pbo", Fault::servingWrong("BAD"));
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

// Every regular file below `folder` with its size.
std::map<std::string, std::uintmax_t> fileSizesBelow(const std::filesystem::path& folder) {
    std::map<std::string, std::uintmax_t> sizes;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        if (item.is_regular_file()) {
            sizes[item.path().lexically_relative(folder).generic_string()] = item.file_size();
        }
    }
    return sizes;
}

// A game with one file in place already, one listed at 3 MB and others
// around it; a second server publishes the same game correctly. A file
// beside the game folder shows that nothing outside it is written.
class FaultyServerTest : public FileDownloadTest {
protected:
    void SetUp() override {
        FileDownloadTest::SetUp();
        files = {{"a.pbo", "alpha"},
                 {"keep.pbo", "kept as it was"},
                 {"addons\\large.pbo", contentOfSize(3'000'000, 7)},
                 {"z.pbo", "zulu"}};
        publishGame(server, files);
        publishGame(second, files);
        writeFile(game / "keep.pbo", "kept as it was");
        writeFile(beside, "beside the game");
    }

    PatcherEnvironment oneAtATime() const {
        PatcherEnvironment result = environment();
        result.downloadConnections = 1;
        return result;
    }

    int fileRequests(const TestHttpServer& from) const {
        int count = 0;
        for (const GameFile& file : files) {
            count += from.requestsFor(remotePathOf(file.listedPath));
        }
        return count;
    }

    void expectGameComplete() const {
        for (const GameFile& file : files) {
            std::string path = file.listedPath;
            std::replace(path.begin(), path.end(), '\\', '/');
            EXPECT_TRUE(readFile(game / path) == file.content)
                << path << " is not the published one";
        }
        EXPECT_EQ(readFile(beside), "beside the game");
    }

    std::vector<GameFile> files;
    TestHttpServer second;
    const std::filesystem::path beside = temporary.path() / "beside.txt";
};

// The server of each row stops answering. One that answers nothing at all is
// given up once it has been silent for the limit; one that crawls answers,
// slowly, and its file spends its attempts. Either way the next server
// delivers the game.
TEST_F(FaultyServerTest, AServerThatStopsAnsweringIsGivenUp) {
    struct Case {
        const char* name;
        Fault fault;
        std::function<void(PatcherEnvironment&)> limits;
        // Of the files on the first server; none: as many as fit in the
        // silence, more than one.
        std::optional<int> requests;
    };
    const std::vector<Case> cases = {
        {"accepts and never answers", Fault::stalling(),
         [](PatcherEnvironment& environment) {
             environment.transfer.stallLimit = 10s;
             environment.transfer.firstByteLimit = 200ms;
             environment.serverSilenceLimit = 1s;
         },
         std::nullopt},
        {"one byte every 3 s", Fault::trickling(1, 3s),
         [](PatcherEnvironment& environment) {
             environment.transfer.stallLimit = 10s;
             environment.transfer.lowSpeedBytes = 100;
             environment.transfer.lowSpeedWindow = 1s;
         },
         5 + maxDownloadAttempts},  // a.pbo arrives a byte an attempt
    };
    publishPatchInfo(server, "", server.base() + ";" + second.base());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(game);
        writeFile(game / "keep.pbo", "kept as it was");
        for (const GameFile& file : files) {
            server.setFault(remotePathOf(file.listedPath), row.fault);
        }
        const int before = fileRequests(server);
        PatcherEnvironment limited = oneAtATime();
        row.limits(limited);

        Patcher patcher(limited);
        const RunRecord record = runToEnd(patcher, false);

        EXPECT_EQ(record.status, UpdateStatus::Finished);
        EXPECT_EQ(record.message, filesUpdatedMessage);
        EXPECT_TRUE(record.reports.empty()) << "only the last server reports";
        if (row.requests) {
            EXPECT_EQ(fileRequests(server) - before, *row.requests);
        } else {
            EXPECT_GT(fileRequests(server) - before, 1);
        }
        expectGameComplete();
    }
}

// An endless body for a file listed at 3 MB fails each attempt at that size,
// and nothing of it is left bigger than the file.
TEST_F(FaultyServerTest, AnEndlessBodyNeverGrowsPastTheListedSize) {
    const std::string largePath = remotePathOf("addons\\large.pbo");
    server.setFault(largePath, Fault::endlessBody());

    Patcher patcher(oneAtATime());
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_EQ(record.status, UpdateStatus::DownloadIssues);
    ASSERT_EQ(record.reports.size(), 1u);
    EXPECT_EQ(record.reports[0], std::string(notUpdatedHeading) +
                                     "\naddons\\large.pbo (Error: downloading unsuccessful)\n\n");
    // The first body, cut at the listed size, is taken for a dropped link:
    // the later ones start the file again, and cost their attempts.
    EXPECT_EQ(server.requestsFor(largePath), maxDownloadAttempts + 1);
    for (const auto& [path, size] : fileSizesBelow(game)) {
        EXPECT_LE(size, 3'000'000u) << path << " grew past the listed size";
    }
    EXPECT_FALSE(std::filesystem::exists(game / "addons" / "large.pbo"));
    EXPECT_EQ(readFile(game / "keep.pbo"), "kept as it was");
    EXPECT_EQ(readFile(beside), "beside the game");
}

// A wrong body of the right size: two attempts, then the next server
// delivers it and every file after it.
TEST_F(FaultyServerTest, AFileServedWrongTwiceIsFetchedFromTheNextServer) {
    const std::string largePath = remotePathOf("addons\\large.pbo");
    server.setFault(largePath, Fault::servingWrong(contentOfSize(3'000'000, 8)));
    publishPatchInfo(server, "", server.base() + ";" + second.base());

    Patcher patcher(oneAtATime());
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_EQ(record.status, UpdateStatus::Finished);
    EXPECT_EQ(record.message, filesUpdatedMessage);
    EXPECT_EQ(server.requestsFor(largePath), 2);
    EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/z.pbo"), 0);
    EXPECT_EQ(second.requestsFor(largePath), 1);
    EXPECT_EQ(second.requestsFor("/dayz/DZKestrelmor/z.pbo"), 1);
    EXPECT_EQ(second.requestsFor("/dayz/DZKestrelmor/keep.pbo"), 0) << "a good file was fetched";
    expectGameComplete();
}

// A file the server answers with an error page: a missing one is given up
// after two attempts and the next server delivers it, another error costs
// its ten. The pages are no game bytes: neither the phase's bytes nor the
// run's fetched bytes count them.
TEST_F(FaultyServerTest, AnErrorPageIsNoGameByteAndAMissingFileCostsTwoAttempts) {
    struct Case {
        const char* name;
        int status;
        int requests;  // of a.pbo on the first server
    };
    const Case cases[] = {{"not found", 404, missingFileAttempts},
                          {"a server error", 500, maxDownloadAttempts}};
    publishPatchInfo(server, "", server.base() + ";" + second.base());
    const std::uint64_t fetchedWhole = 5 + 3'000'000 + 4;  // a, large and z
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(game);
        writeFile(game / "keep.pbo", "kept as it was");
        server.setFault("/dayz/DZKestrelmor/a.pbo",
                        Fault::withStatus(row.status, contentOfSize(100'000, 3)));
        const int before = server.requestsFor("/dayz/DZKestrelmor/a.pbo");
        const int secondBefore = second.requestsFor("/dayz/DZKestrelmor/a.pbo");

        Patcher patcher(oneAtATime());
        const RunRecord record = runToEnd(patcher, false);

        EXPECT_EQ(record.message, filesUpdatedMessage);
        EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/a.pbo") - before, row.requests);
        EXPECT_EQ(second.requestsFor("/dayz/DZKestrelmor/a.pbo") - secondBefore, 1);
        EXPECT_EQ(patcher.fileBytesFetched.load(), fetchedWhole);
        EXPECT_EQ(patcher.fileBytesWhole.load(), fetchedWhole);
        EXPECT_EQ(patcher.phaseBytes.load(), fetchedWhole) << "the last phase's, all of it";
        expectGameComplete();
        server.clearFaults("/dayz/DZKestrelmor/a.pbo");
    }
}

// A file that cannot be written here fails alone: the files after it are
// still fetched, and the report names it. A read-only file is replaced.
TEST_F(FaultyServerTest, AFileWithALocalProblemLeavesTheOthersToGoOn) {
    struct Case {
        const char* name;
        std::function<void(FaultyServerTest&)> setup;
        bool fails;
    };
    const std::vector<Case> cases = {
        {"a folder stands at its name",
         [](FaultyServerTest& test) { writeFile(test.game / "a.pbo" / "inner" / "f", "x"); }, true},
        {"marked read-only",
         [](FaultyServerTest& test) {
             writeFile(test.game / "a.pbo", "an old alpha");
             std::filesystem::permissions(test.game / "a.pbo",
                                          std::filesystem::perms::owner_write |
                                              std::filesystem::perms::group_write |
                                              std::filesystem::perms::others_write,
                                          std::filesystem::perm_options::remove);
         },
         false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(game);
        writeFile(game / "keep.pbo", "kept as it was");
        row.setup(*this);

        Patcher patcher(oneAtATime());
        const RunRecord record = runToEnd(patcher, false);

        for (const GameFile& file : files) {
            if (file.listedPath == "a.pbo") {
                continue;
            }
            std::string path = file.listedPath;
            std::replace(path.begin(), path.end(), '\\', '/');
            EXPECT_TRUE(readFile(game / path) == file.content)
                << path << " is not the published one";
        }
        EXPECT_EQ(readFile(beside), "beside the game");
        if (!row.fails) {
            EXPECT_EQ(record.status, UpdateStatus::Finished);
            EXPECT_EQ(readFile(game / "a.pbo"), "alpha");
            continue;
        }
        EXPECT_EQ(record.status, UpdateStatus::LocalIssues);
        EXPECT_EQ(record.message, localIssuesMessage);
        const std::vector<std::string> reports = {std::string(notUpdatedHeading) +
                                                  "\na.pbo (Error: downloading unsuccessful)\n\n"};
        EXPECT_EQ(record.reports, reports);
        EXPECT_EQ(patcher.filesDone.load(), 2u) << "the files after a.pbo were not fetched";
    }
}

// A virus scanner holds the old a.pbo: it can be checked but not replaced.
// It fails alone, the others are fetched, and the old file stays.
TEST_F(FaultyServerTest, AFileHeldOpenByAnotherProgramFailsAlone) {
    writeFile(game / "a.pbo", "an old alpha");
    const FileHeldForReading held(game / "a.pbo");
    if (!held.held()) {
        GTEST_SKIP() << held.skipReason();
    }

    Patcher patcher(oneAtATime());
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_EQ(record.status, UpdateStatus::LocalIssues);
    const std::vector<std::string> reports = {std::string(notUpdatedHeading) +
                                              "\na.pbo (Error: downloading unsuccessful)\n\n"};
    EXPECT_EQ(record.reports, reports);
    EXPECT_EQ(readFile(game / "a.pbo"), "an old alpha");
    EXPECT_EQ(patcher.filesDone.load(), 2u) << "the files after a.pbo were not fetched";
    EXPECT_TRUE(readFile(game / "z.pbo") == "zulu");
    EXPECT_EQ(readFile(game / "keep.pbo"), "kept as it was");
    EXPECT_EQ(readFile(beside), "beside the game");
}

}  // namespace

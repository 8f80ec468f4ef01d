/*
 * Checks how the number of download connections shapes a run, using the PatcherTest fixture's
 * server, game folder and environment. Each test publishes files on that server and may set faults
 * on their paths. It then runs a Patcher to the end and compares the outcome, the files on disk,
 * the server's request and connection counts, and the patcher's filesDone and filesTotal counters.
 * withConnections copies the fixture's environment with only the connection count changed, so one
 * published game can be run under one and then four connections in a loop.
 */
#include <gtest/gtest.h>

#include <map>

#include "patcher/download/file_download.hpp"
#include "support/patcher_fixture.hpp"

namespace {

class ParallelDownloadTest : public PatcherTest {
protected:
    // Returns a copy, so the fixture's own environment stays as it was and every loop row starts
    // from the same settings.
    PatcherEnvironment withConnections(std::size_t connections) const {
        PatcherEnvironment result = environment();
        result.downloadConnections = connections;
        return result;
    }
};

// bad.pbo is never served. With one connection nothing after it is asked
// for; with four the three files started beside it are slow, still in flight
// when bad.pbo fails its tenth attempt: they finish and count, and z.pbo,
// after them, is never started.
TEST_F(ParallelDownloadTest, AFileThatFailsTenTimesStopsNewStartsOnly) {
    // Kept in a map so each row can compare what landed on disk with what was published under the
    // same name.
    const std::map<std::string, std::string> slow = {{"s1.pbo", contentOfSize(40'000, 3)},
                                                     {"s2.pbo", contentOfSize(40'000, 4)},
                                                     {"s3.pbo", contentOfSize(40'000, 5)}};
    publishGame(server, {{"bad.pbo", "bad"},
                         {"s1.pbo", slow.at("s1.pbo")},
                         {"s2.pbo", slow.at("s2.pbo")},
                         {"s3.pbo", slow.at("s3.pbo")},
                         {"z.pbo", "zulu"}});
    // Every request for bad.pbo gets a 503, so every attempt fails; the run below counts exactly
    // ten requests for it.
    server.setFault("/dayz/DZKestrelmor/bad.pbo", Fault::withStatus(503));
    // The three s files are served through a trickling fault (2'000 with 50ms), so they are still
    // in flight when bad.pbo gives up.
    for (const char* name : {"s1", "s2", "s3"}) {
        server.setFault(std::string("/dayz/DZKestrelmor/") + name + ".pbo",
                        Fault::trickling(2'000, 50ms));
    }
    // One row per connection count: which of the four other files must exist afterwards, and how
    // many files the patcher counts as done.
    struct Case {
        std::size_t connections;
        std::vector<std::string> downloaded;
        std::uint64_t filesDone;
    };
    const Case cases[] = {
        {1, {}, 0},
        {4, {"s1.pbo", "s2.pbo", "s3.pbo"}, 3},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::to_string(row.connections) + " connection(s)");
        // The game folder is emptied for each row, so files left by the previous row cannot pass
        // as downloaded by this one.
        std::filesystem::remove_all(game);
        std::filesystem::create_directories(game);
        // The server and its counters are shared by both rows, so the counts are taken before the
        // run and the checks compare against them.
        const int zulu = server.requestsFor("/dayz/DZKestrelmor/z.pbo");
        const int bad = server.requestsFor("/dayz/DZKestrelmor/bad.pbo");

        Patcher patcher(withConnections(row.connections));
        const RunRecord record = runToEnd(patcher, false);

        EXPECT_EQ(record.status, UpdateStatus::DownloadIssues);
        // Only bad.pbo fails, so exactly one report is expected, naming it alone.
        ASSERT_EQ(record.reports.size(), 1u);
        EXPECT_EQ(record.reports[0], std::string(notUpdatedHeading) +
                                         "\nbad.pbo (Error: downloading unsuccessful)\n\n");
        EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/bad.pbo") - bad, 10);
        EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/z.pbo"), zulu) << "z.pbo was started";
        // Each name is checked both ways: it must exist if the row lists it and be absent
        // otherwise; with one connection none of the four may exist.
        for (const char* name : {"s1.pbo", "s2.pbo", "s3.pbo", "z.pbo"}) {
            const bool expected = std::find(row.downloaded.begin(), row.downloaded.end(), name) !=
                                  row.downloaded.end();
            EXPECT_EQ(std::filesystem::exists(game / name), expected) << name;
        }
        for (const std::string& name : row.downloaded) {
            EXPECT_TRUE(readFile(game / name) == slow.at(name))
                << name << " is not the published one";
        }
        EXPECT_EQ(patcher.filesDone.load(), row.filesDone) << "verified files";
        // Stays 5 in both rows: all five listed files are counted in the total even when the run
        // stops starting new ones.
        EXPECT_EQ(patcher.filesTotal.load(), 5u);
    }
}

TEST_F(ParallelDownloadTest, ARunOpensAtMostItsConnectionsAndKeepsThemOpen) {
    std::vector<GameFile> files;
    // Twelve files of 30'000 bytes each, each built with a different second argument to
    // contentOfSize.
    for (int index = 0; index < 12; ++index) {
        files.push_back({"addons\\f" + std::to_string(index) + ".pbo",
                         contentOfSize(30'000, static_cast<unsigned>(index + 1))});
    }
    publishGame(server, files);
    for (const std::size_t connections : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(connections) + " connection(s)");
        std::filesystem::remove_all(game);
        std::filesystem::create_directories(game);
        // connectionsAccepted counts across both loop rows, so only the difference after the run
        // belongs to this run.
        const int connectionsBefore = server.connectionsAccepted();

        Patcher patcher(withConnections(connections));
        const RunRecord record = runToEnd(patcher, false);

        EXPECT_EQ(record.message, filesUpdatedMessage);
        for (const GameFile& file : files) {
            // listedPath is "addons\\fN.pbo"; substr(7) drops the seven characters of "addons\\"
            // and leaves e.g. "f3.pbo", which is then placed under the game's addons folder.
            EXPECT_TRUE(readFile(game / "addons" / file.listedPath.substr(7)) == file.content)
                << file.listedPath;
        }
        EXPECT_EQ(patcher.filesDone.load(), files.size());
        const int opened = server.connectionsAccepted() - connectionsBefore;
        EXPECT_GE(opened, 1);
        // Everything the run fetches must share at most the configured connections; with one
        // connection the whole run uses a single one.
        EXPECT_LE(opened, static_cast<int>(connections))
            << "patch info, links, list and " << files.size() << " files on " << opened
            << " connections";
    }
}

// Mods often carry the same file twice: one partial serves both in turn.
TEST_F(ParallelDownloadTest, FilesOfTheSameContentTakeTheirTurns) {
    const std::string shared = contentOfSize(50'000, 9);
    // Two listed paths with identical content.
    publishGame(server, {{"@A\\keys\\k.bikey", shared}, {"@B\\keys\\k.bikey", shared}});
    Patcher patcher(withConnections(4));
    const RunRecord record = runToEnd(patcher, false);
    EXPECT_EQ(record.message, filesUpdatedMessage);
    EXPECT_TRUE(readFile(game / "@A" / "keys" / "k.bikey") == shared);
    EXPECT_TRUE(readFile(game / "@B" / "keys" / "k.bikey") == shared);
    // Each path is requested exactly once, although both files hold the same content.
    EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/@A/keys/k.bikey"), 1);
    EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/@B/keys/k.bikey"), 1);
}

}  // namespace

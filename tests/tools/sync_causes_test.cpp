// What kestrel sync tells a person or a script about the files it could not
// update: the digests of a download that did not verify (on standard error
// and in the launcher's log), the bytes it fetched without the error pages,
// and the events of --json.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <sstream>

#include "patcher/digest/file_digest.hpp"
#include "patcher/patcher.hpp"
#include "patcher/run_log.hpp"
#include "support/environment.hpp"
#include "support/patcher_fixture.hpp"
#include "support/test_files.hpp"
#include "support/test_http_server.hpp"
#include "support/tool_fixture.hpp"

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// A listed path ('\\' separators) below the game folder.
std::string gamePathOf(const Json& listedPath) {
    std::string path = listedPath.get<std::string>();
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The sample game published by kestrel publish, signed or not, and served
// from its tree.
class SyncCausesTest : public ::testing::Test {
protected:
    void SetUp() override {
        environment.set("LOCALAPPDATA", (folder.path() / "appdata").string());
        writeFiles(folder.path() / "source", sampleGameFiles());
        writeFile(folder.path() / "launcher", "launcher bytes");
        const CommandOutput made = runCommand(keygenCommand, {keyFile.string()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        publicKey = made.out.substr(0, made.out.find('\n'));
        server.serveFolder(tree);
    }

    void publish(bool signedRelease) {
        std::vector<std::string> arguments = {"--game",     (folder.path() / "source").string(),
                                              "--launcher", (folder.path() / "launcher").string(),
                                              "--out",      tree.string(),
                                              "--server",   server.base()};
        if (signedRelease) {
            arguments.insert(arguments.end(), {"--signing-key", keyFile.string()});
        }
        const CommandOutput published = runCommand(publishCommand, arguments);
        ASSERT_EQ(published.exitCode, 0) << published.err;
    }

    CommandOutput sync(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {"--game", game.string(), "--patch-server",
                                              server.base()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return runCommand(
            [](std::span<const std::string> args, Console& console) {
                return syncCommand(args, console, fastSyncTimings());
            },
            arguments);
    }

    TemporaryFolder folder;
    EnvironmentOverride environment;
    fs::path keyFile = folder.path() / "keys" / "community.key";
    fs::path tree = folder.path() / "tree";
    fs::path game = folder.path() / "DayZ Server";
    std::string publicKey;
    TestHttpServer server;
};

// A file served wrong (the same size) is named with its address and both
// digests, received and listed, each time it does not verify: on standard
// error and in the launcher's log alike, the SHA-256 too in a signed release.
TEST_F(SyncCausesTest, AFileThatDoesNotVerifyIsNamedWithBothDigests) {
    const std::string path = "/dayz/DZKestrelmor/addons/sub/deep/weapons.pbo";
    const std::string listed = patternText(1'000, 'c');
    const std::string served = patternText(1'000, 'z');
    for (const bool signedRelease : {false, true}) {
        SCOPED_TRACE(signedRelease ? "signed" : "plain");
        fs::remove_all(tree);
        fs::remove_all(game);
        publish(signedRelease);
        server.setFault(path, Fault::servingWrong(served));
        std::string sentence = server.url(path) + ": the download did not verify (MD5 " +
                               md5Hex(served) + ", listed " + md5Hex(listed);
        if (signedRelease) {
            sentence += "; SHA-256 " + sha256Hex(served) + ", listed " + sha256Hex(listed);
        }
        sentence += ")";

        std::vector<std::string> extra = {"--on-report", "stop"};
        if (signedRelease) {
            extra.insert(extra.end(), {"--public-key", publicKey});
        }
        const CommandOutput synced = sync(extra);
        EXPECT_EQ(synced.exitCode, 1) << synced.out << synced.err;
        const std::vector<std::string> errLines = linesOf(synced.err);
        EXPECT_EQ(std::count(errLines.begin(), errLines.end(),
                             sentence + "; asked for again past any cache"),
                  1)
            << synced.err;
        EXPECT_EQ(std::count(errLines.begin(), errLines.end(), sentence), 1)
            << "the attempt past caches is named as well\n"
            << synced.err;

        // The launcher's log, from a run of the engine on the same tree.
        const fs::path logFolder = folder.path() / (signedRelease ? "log signed" : "log plain");
        fs::create_directories(logFolder);
        RunLog log(logFolder);
        PatcherEnvironment logged;
        logged.patchInfoServers = {server.base()};
        logged.gameFolder = game;
        logged.retryPause = 1ms;
        if (signedRelease) {
            logged.trust.publicKey = publicKey;
        }
        logged.observer = runLogObserver(log);
        {
            Patcher patcher(std::move(logged));
            runToEnd(patcher, false);
        }
        const std::string logText = readFile(log.file());
        EXPECT_NE(logText.find(" " + sentence + "; asked for again past any cache\n"),
                  std::string::npos)
            << logText;
        EXPECT_NE(logText.find(" " + sentence + "\n"), std::string::npos) << logText;
        server.clearFaults(path);
    }
}

// The page of an error answer reaches the file neither on the disk nor in
// the count of fetched game bytes: a retried file costs its own bytes once.
TEST_F(SyncCausesTest, AnErrorPageIsNotCountedAsGameBytes) {
    struct Case {
        const char* name;
        int status;
    };
    const Case cases[] = {{"missing for a moment", 404}, {"server error", 500}};
    std::uint64_t gameBytes = 0;
    for (const auto& [relative, content] : sampleGameFiles()) {
        gameBytes += content.size();
    }
    publish(false);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove_all(game);
        const std::string path = "/dayz/DZKestrelmor/addons/ai.pbo";
        server.setFault(path, Fault::withStatus(row.status, patternText(200'000, 'e')).only(1));

        const CommandOutput synced = sync();
        EXPECT_EQ(synced.exitCode, 0) << synced.out << synced.err;
        const std::string counted = "Fetched " + std::to_string(gameBytes) +
                                    " bytes of game files; whole downloads of the updated files "
                                    "are " +
                                    std::to_string(gameBytes) + " bytes.";
        EXPECT_NE(synced.out.find(counted), std::string::npos) << synced.out;
        EXPECT_EQ(readFile(game / "addons" / "ai.pbo"), patternText(300'000, 'b'));
        server.clearFaults(path);
    }
}

// Every line of --json is one object with a known event: the start first,
// then each file started and done or failed (a missing one with its
// status), the deletion of an unlisted file, and the outcome last, with its
// status, message and cause class. Nothing else is on standard output.
TEST_F(SyncCausesTest, JsonLinesNameEachEventOfTheRun) {
    publish(false);
    const std::string missing = "/dayz/DZKestrelmor/addons/ai.pbo";
    server.setFault(missing, Fault::withStatus(404, "<html>not here</html>"));
    writeFile(game / "notes.txt", "an admin's notes");

    const CommandOutput synced =
        sync({"--json", "--adopt", "--connections", "1", "--on-report", "stop"});
    EXPECT_EQ(synced.exitCode, 1) << synced.err;

    const std::set<std::string> known = {"start",    "file_started", "file_done", "file_failed",
                                         "deletion", "notice",       "refused",   "outcome"};
    std::vector<Json> events;
    for (const std::string& line : linesOf(synced.out)) {
        const Json event = Json::parse(line, nullptr, false);
        ASSERT_TRUE(event.is_object()) << line;
        ASSERT_TRUE(event.contains("event") && event["event"].is_string()) << line;
        EXPECT_TRUE(known.count(event["event"].get<std::string>()) == 1) << line;
        events.push_back(event);
    }
    ASSERT_GE(events.size(), 2u) << synced.out;
    EXPECT_EQ(events.front()["event"], "start");
    EXPECT_EQ(events.front()["game"], game.string());
    EXPECT_EQ(events.front()["full_check"], false);

    const Json& outcome = events.back();
    EXPECT_EQ(outcome["event"], "outcome");
    EXPECT_EQ(outcome["status"], static_cast<int>(UpdateStatus::DownloadIssues));
    EXPECT_EQ(outcome["finished"], false);
    EXPECT_EQ(outcome["message"], std::string(downloadIssuesMessage));
    EXPECT_EQ(outcome["cause_class"], "network");

    std::multiset<std::string> started;
    std::multiset<std::string> ended;
    std::vector<Json> failed;
    bool deleted = false;
    for (const Json& event : events) {
        const std::string kind = event["event"];
        if (kind == "file_started") {
            started.insert(event["path"].get<std::string>());
        } else if (kind == "file_done") {
            ended.insert(event["path"].get<std::string>());
            EXPECT_EQ(readFile(game / gamePathOf(event["path"])).size(),
                      event["size"].get<std::uint64_t>());
        } else if (kind == "file_failed") {
            ended.insert(event["path"].get<std::string>());
            failed.push_back(event);
        } else if (kind == "deletion") {
            deleted = event["path"] == "notes.txt" && event["deleted"] == true;
        }
    }
    EXPECT_TRUE(deleted) << synced.out;
    EXPECT_EQ(started, ended) << "each file started ends done or failed\n" << synced.out;
    EXPECT_GE(started.size(), 2u) << synced.out;
    ASSERT_EQ(failed.size(), 1u) << synced.out;
    EXPECT_EQ(failed[0]["path"], "addons\\ai.pbo");
    EXPECT_EQ(failed[0]["cause"], server.url(missing) + ": HTTP 404 Not Found") << synced.out;
    EXPECT_EQ(server.requestsFor(missing), 2) << "a missing file costs two attempts";

    // Standard error has what --quiet prints: the failure and the outcome.
    EXPECT_EQ(lastLine(synced.err), std::string(downloadIssuesMessage)
                                        .substr(std::string(downloadIssuesMessage).find('\n') + 1))
        << synced.err;
}

TEST_F(SyncCausesTest, JsonDoesNotGoWithVerbose) {
    const CommandOutput refused = sync({"--json", "--verbose"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("--json and --verbose do not go together"), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "");
}

}  // namespace

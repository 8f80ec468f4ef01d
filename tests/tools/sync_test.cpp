#include <gtest/gtest.h>

#include "patcher/patcher.hpp"
#include "support/test_files.hpp"
#include "support/test_http_server.hpp"
#include "tools/publish.hpp"
#include "support/tool_fixture.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Fast waits: a failed file is retried at once.
SyncTimings fastTimings() {
    SyncTimings timings;
    timings.stallLimit = 5s;
    timings.retryPause = 1ms;
    timings.reportPoll = 5ms;
    timings.displayInterval = 5ms;
    return timings;
}

// A published sample game served from its tree by the test server, which
// records what the sync asks for.
class SyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFiles(folder.path() / "source", sampleGameFiles());
        writeFile(folder.path() / "launcher", "launcher bytes");
        server.serveFolder(tree);
        PublishRequest publish;
        publish.gameFolder = folder.path() / "source";
        publish.launcherFile = folder.path() / "launcher";
        publish.outputTree = tree;
        publish.updateServers = {url};
        const PublishResult result = publishTree(publish);
        ASSERT_TRUE(result.ok) << result.error;
    }

    CommandOutput sync(std::vector<std::string> extra = {}, const std::string& input = "",
                       bool inputIsTerminal = false) {
        std::vector<std::string> arguments = {"--game", game.string(), "--patch-server", url};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const auto command = [](std::span<const std::string> args, Console& console) {
            return syncCommand(args, console, fastTimings());
        };
        return runCommand(command, arguments, input, inputIsTerminal);
    }

    void expectGameMatchesSource() {
        for (const auto& [relative, content] : sampleGameFiles()) {
            EXPECT_EQ(readFile(game / relative), content) << relative;
        }
    }

    TemporaryFolder folder;
    fs::path tree = folder.path() / "tree";
    fs::path game = folder.path() / "DayZ Server";
    TestHttpServer server;
    std::string url = server.base();
};

TEST_F(SyncTest, FreshFolderIsFilledThenFoundUpToDate) {
    const auto first = sync();
    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_EQ(lastLine(first.out), filesUpdatedMessage) << first.out;
    expectGameMatchesSource();

    const auto second = sync({"--full-check"});
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_EQ(lastLine(second.out), filesUpToDateMessage) << second.out;

    // Local changes are undone: a stray file goes, a damaged one is fetched again.
    writeFile(game / "addons" / "stray.log", "not listed");
    writeFile(game / "addons" / "ai.pbo", "damaged");
    const auto third = sync();
    EXPECT_EQ(third.exitCode, 0) << third.out << third.err;
    EXPECT_EQ(lastLine(third.out), filesUpdatedMessage) << third.out;
    EXPECT_FALSE(fs::exists(game / "addons" / "stray.log"));
    expectGameMatchesSource();
}

TEST_F(SyncTest, ReportIsShownAndAnswered) {
    // The server lost one file: its download fails and the run reports it.
    fs::remove(tree / "dayz" / "DZKestrelmor" / "addons" / "ai.pbo");
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string input;
        bool inputIsTerminal;
        const char* expectedAnswer;
    };
    const std::vector<Case> cases = {
        {"flag continue",
         {"--on-report", "continue"},
         "",
         false,
         "Continuing (--on-report continue)."},
        {"flag stop", {"--on-report", "stop"}, "", false, "Stopping (--on-report stop)."},
        {"ask without a terminal", {}, "c\n", false, "Stopping: no terminal to ask"},
        {"ask at the prompt",
         {"--on-report=ask"},
         "what\nc\n",
         true,
         "Continue anyway? [c]ontinue / [s]top: what\nContinue anyway? [c]ontinue / [s]top: c\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove_all(game);
        const auto result = sync(row.options, row.input, row.inputIsTerminal);
        EXPECT_EQ(result.exitCode, 1) << result.out;
        EXPECT_NE(result.out.find(
                      "Following files could not be updated:\n\naddons\\ai.pbo (Error: downloading "
                      "unsuccessful)"),
                  std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find(row.expectedAnswer), std::string::npos)
            << "expected \"" << row.expectedAnswer << "\" in:\n"
            << result.out;
        EXPECT_EQ(lastLine(result.out), lastLine(std::string(downloadIssuesMessage))) << result.out;
    }
}

TEST_F(SyncTest, AnswerToUncheckedFilesDecidesTheRun) {
    // An entry whose path leaves the game folder is never checked: the run
    // reports it and asks before it downloads anything.
    std::ofstream(tree / "dayz" / "checksums.txt", std::ios::app)
        << "..\\outside.txt\t4\t0123456789abcdef0123456789abcdef\n";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string input;
        bool inputIsTerminal;
        int exitCode;
        std::string_view finalMessage;
    };
    const std::vector<Case> cases = {
        {"flag continue", {"--on-report", "continue"}, "", false, 0, filesUpdatedMessage},
        {"flag stop", {"--on-report", "stop"}, "", false, 1, filesNotCheckedMessage},
        {"continue at the prompt", {}, "c\n", true, 0, filesUpdatedMessage},
        {"stop at the prompt", {}, "stop\n", true, 1, filesNotCheckedMessage},
        {"end of input at the prompt", {}, "", true, 1, filesNotCheckedMessage},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove_all(game);
        const auto result = sync(row.options, row.input, row.inputIsTerminal);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.out;
        EXPECT_NE(
            result.out.find(
                "Following files could not be checked:\n\n..\\outside.txt (Error: unsafe path)"),
            std::string::npos)
            << result.out;
        EXPECT_EQ(lastLine(result.out), lastLine(std::string(row.finalMessage))) << result.out;
        EXPECT_EQ(fs::exists(game / "addons" / "ai.pbo"), row.exitCode == 0)
            << "files are downloaded only after a choice to continue";
    }
    EXPECT_FALSE(fs::exists(folder.path() / "outside.txt"));
}

TEST_F(SyncTest, RefusesBadInputWithoutTouchingAnything) {
    const fs::path notAGame = folder.path() / "Documents";
    writeFile(notAGame / "letter.txt", "keep me");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"folder not named like a game",
         {"--game", notAGame.string(), "--patch-server", url},
         2,
         "is not a game folder"},
        {"root folder", {"--game", "/", "--patch-server", url}, 2, "is not a game folder"},
        {"game word only before a backslash in the name",
         {"--game", (folder.path() / "DayZ\\Documents").string(), "--patch-server", url},
         2,
         "is not a game folder"},
        {"missing --game", {"--patch-server", url}, 2, "--game is required"},
        {"bad report mode",
         {"--game", game.string(), "--on-report", "maybe"},
         2,
         "ask, continue or stop"},
        {"bad patch server",
         {"--game", game.string(), "--patch-server", "127.0.0.1:1"},
         2,
         "http://"},
        {"no connection", {"--game", game.string(), "--connections", "0"}, 2, "from 1 to 64"},
        {"too many connections",
         {"--game", game.string(), "--connections", "65"},
         2,
         "from 1 to 64"},
        {"connections not a number",
         {"--game", game.string(), "--connections", "four"},
         2,
         "from 1 to 64, not 'four'"},
        {"help", {"--help"}, 0, "--connections N"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto command = [](std::span<const std::string> args, Console& console) {
            return syncCommand(args, console, fastTimings());
        };
        const auto result = runCommand(command, row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.out << result.err;
        EXPECT_NE((result.out + result.err).find(row.expected), std::string::npos)
            << "expected \"" << row.expected << "\" in:\n"
            << result.out << result.err;
    }
    EXPECT_EQ(readFile(notAGame / "letter.txt"), "keep me");
    EXPECT_FALSE(fs::exists(game)) << "the game folder was created by a refused sync";
    EXPECT_EQ(server.requestCount(), 0) << "a refused sync reached the server";
}

TEST_F(SyncTest, GameFolderGivenWithATrailingSlashIsTheFolder) {
    const auto result =
        runCommand([](std::span<const std::string> args,
                      Console& console) { return syncCommand(args, console, fastTimings()); },
                   {"--game", game.string() + "/", "--patch-server", url});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    expectGameMatchesSource();
}

TEST_F(SyncTest, NoPatchInfoServerEndsWithTheNoInternetMessage) {
    server.stop();
    const auto result = sync();
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_EQ(lastLine(result.out), lastLine(std::string(noInternetMessage))) << result.out;
    EXPECT_NE(result.out.find(std::string(noInternetMessage)), std::string::npos) << result.out;
}

}  // namespace

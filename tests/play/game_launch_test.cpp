#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.hpp"
#include "play/game_launch.hpp"
#include "support/test_files.hpp"

namespace {

TEST(GameLaunch, ArgumentsAreOneOptionEach) {
    const ServerEntry server{"192.0.2.10", "555", "modA;modB"};
    const std::vector<std::string> expected{"-connect=192.0.2.10", "-port=555", "-nologs",
                                            "-name=Ann", "-mod=modA;modB"};
    EXPECT_EQ(gameArguments(server, "Ann"), expected);

    // Blanks and quotes stay inside their own option: nothing is split or quoted.
    const ServerEntry odd{"host name", "", "@a b;\"c\""};
    const std::vector<std::string> oddExpected{"-connect=host name", "-port=", "-nologs",
                                               "-name=A B", "-mod=@a b;\"c\""};
    EXPECT_EQ(gameArguments(odd, "A B"), oddExpected);
}

struct LaunchCase {
    const char* name;
    bool running;
    std::string nickname;
    bool startSucceeds;
    LaunchOutcome outcome;
    std::vector<std::string> messages;
    bool started;
};

TEST(GameLaunch, TestsThenStartsInOrder) {
    const std::vector<LaunchCase> cases = {
        {"free game and a nickname", false, "Ann", true, LaunchOutcome::Started, {}, true},
        {"game running",
         true,
         "Ann",
         true,
         LaunchOutcome::GameRunning,
         {std::string(gameRunningMessage)},
         false},
        {"no nickname",
         false,
         "",
         true,
         LaunchOutcome::NicknameMissing,
         {std::string(nicknameMissingMessage)},
         false},
        {"game running and no nickname: both, in order",
         true,
         "",
         true,
         LaunchOutcome::NicknameMissing,
         {std::string(gameRunningMessage), std::string(nicknameMissingMessage)},
         false},
        {"start fails",
         false,
         "Ann",
         false,
         LaunchOutcome::StartFailed,
         {std::string(gameStartFailedMessage)},
         true},
    };
    const ServerEntry server{"192.0.2.10", "555", "modA;modB"};
    for (const LaunchCase& testCase : cases) {
        std::vector<std::string> messages;
        bool started = false;
        const GameLaunchServices services{
            [&] { return testCase.running; },
            [&](const std::vector<std::string>& arguments) {
                started = true;
                EXPECT_EQ(arguments, gameArguments(server, testCase.nickname)) << testCase.name;
                return testCase.startSucceeds;
            },
            [&](std::string_view message) { messages.emplace_back(message); },
        };
        EXPECT_EQ(launchGame(server, testCase.nickname, services), testCase.outcome)
            << testCase.name;
        EXPECT_EQ(messages, testCase.messages) << testCase.name;
        EXPECT_EQ(started, testCase.started) << testCase.name;
    }
}

TEST(GameLaunch, RunningGameIsTheOneThatCannotBeOpenedForWriting) {
    TemporaryFolder folder;
    const auto game = folder.path() / "DayZ_x64.exe";

    EXPECT_FALSE(gameIsRunning(game)) << "a missing game is not running";
    EXPECT_TRUE(std::filesystem::exists(game)) << "the test leaves an empty file, as it always did";

    std::filesystem::copy_file("/bin/sleep", game,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(gameIsRunning(game)) << "a game file that does not run";
    ASSERT_TRUE(runProgram(game, {"1"}));
    EXPECT_TRUE(gameIsRunning(game)) << "a running executable cannot be opened for appending";

    const auto folderInstead = folder.path() / "folder" / "DayZ_x64.exe";
    std::filesystem::create_directories(folderInstead);
    EXPECT_TRUE(gameIsRunning(folderInstead)) << "a game that cannot be opened counts as running";
}

TEST(GameLaunch, StartsTheGameFromItsFolderWithExactlyItsArguments) {
    TemporaryFolder folder;
    const auto game = folder.path() / "DayZ_x64.exe";
    // A downloaded game has no execute permission: starting it must give one.
    writeFile(game,
              "#!/bin/sh\n"
              "pwd > started-in.txt\n"
              "printf '%s\\n' \"$@\" > arguments.tmp && mv arguments.tmp arguments.txt\n");
    std::filesystem::permissions(
        game, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const GameLaunchServices services = gameServicesIn(folder.path(), [](std::string_view message) {
        ADD_FAILURE() << "no message expected, got: " << message;
    });
    const ServerEntry server{"192.0.2.10", "555", "modA;modB"};
    EXPECT_EQ(launchGame(server, "Ann", services), LaunchOutcome::Started);

    const auto arguments = folder.path() / "arguments.txt";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(arguments); }))
        << "the game never recorded its arguments";
    EXPECT_EQ(readFile(arguments),
              "-connect=192.0.2.10\n-port=555\n-nologs\n-name=Ann\n-mod=modA;modB\n");
    EXPECT_EQ(readFile(folder.path() / "started-in.txt"), folder.path().string() + "\n");
}

TEST(GameLaunch, AGameThatCannotStartIsReported) {
    TemporaryFolder folder;
    // The running-game test leaves an empty file, which cannot be started.
    std::vector<std::string> messages;
    const GameLaunchServices services = gameServicesIn(
        folder.path(), [&](std::string_view message) { messages.emplace_back(message); });
    EXPECT_EQ(launchGame({"192.0.2.10", "555", ""}, "Ann", services), LaunchOutcome::StartFailed);
    EXPECT_EQ(messages, std::vector<std::string>{std::string(gameStartFailedMessage)});
}

}  // namespace

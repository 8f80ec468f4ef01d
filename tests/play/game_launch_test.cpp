#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "play/game_launch.hpp"
#include "support/environment.hpp"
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
    GameStart start;
    LaunchOutcome outcome;
    std::vector<std::string> messages;
    bool started;
};

TEST(GameLaunch, TestsThenStartsInOrder) {
    const std::vector<LaunchCase> cases = {
        {"free game and a nickname",
         false,
         "Ann",
         GameStart::Started,
         LaunchOutcome::Started,
         {},
         true},
        {"game running",
         true,
         "Ann",
         GameStart::Started,
         LaunchOutcome::GameRunning,
         {std::string(gameRunningMessage)},
         false},
        {"no nickname",
         false,
         "",
         GameStart::Started,
         LaunchOutcome::NicknameMissing,
         {std::string(nicknameMissingMessage)},
         false},
        {"game running and no nickname: both, in order",
         true,
         "",
         GameStart::Started,
         LaunchOutcome::NicknameMissing,
         {std::string(gameRunningMessage), std::string(nicknameMissingMessage)},
         false},
        {"start fails",
         false,
         "Ann",
         GameStart::Failed,
         LaunchOutcome::StartFailed,
         {std::string(gameStartFailedMessage)},
         true},
        {"a Windows game with neither Steam nor Wine",
         false,
         "Ann",
         GameStart::RunnerMissing,
         LaunchOutcome::RunnerMissing,
         {std::string(gameRunnerMissingMessage)},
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
                return testCase.start;
            },
            [&](std::string_view message) { messages.emplace_back(message); },
        };
        EXPECT_EQ(launchGame(server, testCase.nickname, services), testCase.outcome)
            << testCase.name;
        EXPECT_EQ(messages, testCase.messages) << testCase.name;
        EXPECT_EQ(started, testCase.started) << testCase.name;
    }
}

TEST(GameLaunch, AWindowsGameGoesThroughSteamElseWine) {
    const std::filesystem::path game = "/games/DayZ/DayZ_x64.exe";
    const std::filesystem::path folder = "/games/DayZ";
    const std::vector<std::string> options{"-connect=192.0.2.10", "-port=555", "-nologs",
                                           "-name=Ann", "-mod=modA;modB"};
    const std::filesystem::path steam = "/usr/games/steam";
    const std::filesystem::path wine = "/usr/bin/wine";
    const GameCommand bySteam{steam,
                              {"-applaunch", "221100", "-connect=192.0.2.10", "-port=555",
                               "-nologs", "-name=Ann", "-mod=modA;modB"},
                              folder};
    const GameCommand byWine{wine,
                             {"/games/DayZ/DayZ_x64.exe", "-connect=192.0.2.10", "-port=555",
                              "-nologs", "-name=Ann", "-mod=modA;modB"},
                             folder};
    const GameCommand byItself{game, options, folder};
    struct RunnerCase {
        const char* name;
        bool windowsProgram;
        GameRunners runners;
        std::optional<GameCommand> expected;
    };
    const std::vector<RunnerCase> cases = {
        {"a native game starts by itself", false, {"", steam, wine}, byItself},
        {"a native game ignores the chosen runner", false, {"wine", steam, wine}, byItself},
        {"Steam first", true, {"", steam, wine}, bySteam},
        {"Wine without Steam", true, {"", {}, wine}, byWine},
        {"neither", true, {"", {}, {}}, std::nullopt},
        {"Wine chosen", true, {"wine", steam, wine}, byWine},
        {"Steam chosen", true, {"steam", steam, wine}, bySteam},
        {"the chosen runner is missing", true, {"steam", {}, wine}, std::nullopt},
        {"an unknown choice is automatic", true, {"proton", {}, wine}, byWine},
    };
    for (const RunnerCase& testCase : cases) {
        EXPECT_EQ(gameCommand(game, options, testCase.windowsProgram, testCase.runners),
                  testCase.expected)
            << testCase.name;
    }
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

TEST(GameLaunch, AWindowsGameFileStartsThroughTheRunnerOnPath) {
    TemporaryFolder folder;
    const auto game = folder.path() / "DayZ_x64.exe";
    writeFile(game, std::string("MZ\x90\0\3\0\0\0", 8) + "This program cannot be run in DOS mode");
    const auto runners = folder.path() / "bin";
    std::filesystem::create_directories(runners);
    // Each fake runner records its name and arguments with shell built-ins
    // only: PATH holds nothing but these runners.
    const auto writeRunner = [&](const std::string& name) {
        writeFile(runners / name, "#!/bin/sh\nprintf '%s\\n' " + name + " \"$@\" > \"" +
                                      (folder.path() / "ran.txt").string() + "\"\n");
        std::filesystem::permissions(runners / name, std::filesystem::perms::owner_all);
    };
    EnvironmentOverride environment;
    environment.set("PATH", runners.string());
    environment.set(std::string(gameRunnerVariable), std::nullopt);
    const ServerEntry server{"192.0.2.10", "555", "modA;modB"};
    const std::string options =
        "-connect=192.0.2.10\n-port=555\n-nologs\n-name=Ann\n-mod=modA;modB\n";

    const std::vector<std::string> arguments = gameArguments(server, "Ann");
    EXPECT_EQ(startGameProgram(game, arguments), GameStart::RunnerMissing);

    writeRunner("wine");
    EXPECT_EQ(startGameProgram(game, arguments), GameStart::Started);
    const std::string byWine = "wine\n" + game.string() + "\n" + options;
    EXPECT_TRUE(waitFor([&] { return readFile(folder.path() / "ran.txt") == byWine; }))
        << readFile(folder.path() / "ran.txt");
    std::filesystem::remove(folder.path() / "ran.txt");

    writeRunner("steam");
    EXPECT_EQ(startGameProgram(game, arguments), GameStart::Started);
    const std::string bySteam = "steam\n-applaunch\n221100\n" + options;
    EXPECT_TRUE(waitFor([&] { return readFile(folder.path() / "ran.txt") == bySteam; }))
        << readFile(folder.path() / "ran.txt");
}

TEST(GameLaunch, AGameThatCannotStartIsReported) {
    TemporaryFolder folder;
    // No game file in the folder: nothing can be started.
    std::vector<std::string> messages;
    const GameLaunchServices services = gameServicesIn(
        folder.path(), [&](std::string_view message) { messages.emplace_back(message); });
    EXPECT_EQ(launchGame({"192.0.2.10", "555", ""}, "Ann", services), LaunchOutcome::StartFailed);
    EXPECT_EQ(messages, std::vector<std::string>{std::string(gameStartFailedMessage)});
}

}  // namespace

/*
 * Checks the game launch path from its option list to real processes: gameArguments turns a server
 * entry and nickname into one option string per value, launchGame runs its checks and then calls
 * the injected start service, gameCommand picks a runner for a game copy, and startGameProgram and
 * gameServicesIn start real processes. The table tests inject GameLaunchServices lambdas that
 * record each call, so the order of messages and whether start was reached can be asserted without
 * a real game. The process tests write shell scripts into a TemporaryFolder that record their
 * working folder and arguments to a file, then poll for that file with waitFor because the started
 * program runs in its own process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "play/game_launch.hpp"
#include "support/environment.hpp"
#include "support/test_files.hpp"

namespace {

// The option order is fixed as connect, port, the constant -nologs, name, then mod, and each value
// is copied in as given, so an empty port still yields "-port=".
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

// One row of the launch table: running is what the running check returns, start is what the start
// service returns, and outcome, messages and started are expectations, where started means the
// start service was called at all.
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
    // Both checks run before any start: in the fourth row both fail, both messages appear with the
    // running message first, and the outcome is NicknameMissing. In the last two rows started is
    // true because the start service was reached, and its Failed or RunnerMissing result becomes
    // the matching outcome and message.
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
        // The three services are, in order, the running check, the start call and the message
        // sink; capturing by reference lets this iteration's lambdas write into this iteration's
        // locals.
        const GameLaunchServices services{
            [&] { return testCase.running; },
            [&](const std::vector<std::string>& arguments) {
                started = true;
                // The start service also checks that it received exactly gameArguments for this
                // nickname, so launchGame must pass the arguments through unchanged.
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

// gameCommand returns the program, its arguments and its working folder, or nullopt when no runner
// fits. The steam runner gets -applaunch, the id 221100 and then the options, while the wine
// runner gets the game's path and then the options; every command runs in the game's folder.
TEST(GameLaunch, SteamStartsOnlyItsOwnInstallAndWineAnyOtherCopy) {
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
    constexpr GameCopy native = GameCopy::Native;
    constexpr GameCopy steams = GameCopy::SteamInstall;
    constexpr GameCopy other = GameCopy::OtherWindowsCopy;
    struct RunnerCase {
        const char* name;
        GameCopy copy;
        // GameRunners is filled here as the chosen runner name, then the steam path, then the wine
        // path; an empty path stands for a runner that is absent.
        GameRunners runners;
        std::optional<GameCommand> expected;
    };
    // With no choice, the steam install tries steam and then wine, while another copy uses only
    // wine and gets nullopt without it even when steam exists. A choice of "steam" or "wine"
    // overrides the copy kind but gives nullopt if that runner is absent, and an unrecognised
    // choice such as "proton" acts as automatic. In both native rows the game runs itself,
    // whatever the choice.
    const std::vector<RunnerCase> cases = {
        {"a native game starts by itself", native, {"", steam, wine}, byItself},
        {"a native game ignores the chosen runner", native, {"wine", steam, wine}, byItself},
        {"Steam's install: Steam first", steams, {"", steam, wine}, bySteam},
        {"Steam's install without Steam: Wine", steams, {"", {}, wine}, byWine},
        {"another copy: Wine, though Steam is there", other, {"", steam, wine}, byWine},
        {"another copy without Wine: none, Steam would start its own",
         other,
         {"", steam, {}},
         std::nullopt},
        {"neither", steams, {"", {}, {}}, std::nullopt},
        {"Wine chosen for Steam's install", steams, {"wine", steam, wine}, byWine},
        {"Steam chosen for another copy", other, {"steam", steam, wine}, bySteam},
        {"the chosen runner is missing", steams, {"steam", {}, wine}, std::nullopt},
        {"an unknown choice is automatic", other, {"proton", steam, wine}, byWine},
    };
    for (const RunnerCase& testCase : cases) {
        EXPECT_EQ(gameCommand(game, options, testCase.copy, testCase.runners), testCase.expected)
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
    // Only owner read and write are left, so the start itself must add execute permission or the
    // script could not run.
    std::filesystem::permissions(
        game, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // gameServicesIn ties the real services to this folder; any message fails the test, since here
    // a message would mean a check or the start went wrong.
    const GameLaunchServices services = gameServicesIn(folder.path(), [](std::string_view message) {
        ADD_FAILURE() << "no message expected, got: " << message;
    });
    const ServerEntry server{"192.0.2.10", "555", "modA;modB"};
    EXPECT_EQ(launchGame(server, "Ann", services), LaunchOutcome::Started);

    const auto arguments = folder.path() / "arguments.txt";
    // waitFor polls because the script runs on its own; the script writes to arguments.tmp and
    // then renames it, so arguments.txt never appears partly written.
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(arguments); }))
        << "the game never recorded its arguments";
    EXPECT_EQ(readFile(arguments),
              "-connect=192.0.2.10\n-port=555\n-nologs\n-name=Ann\n-mod=modA;modB\n");
    // The recorded pwd shows that the game was started with its own folder as the working
    // directory.
    EXPECT_EQ(readFile(folder.path() / "started-in.txt"), folder.path().string() + "\n");
}

// Runner and folder together, as a Linux player has them: a Steam whose own
// folder is reached by ~/.steam/steam and lists a second library by a link
// (the launcher's own folder is always the resolved path), with DayZ
// installed there; fake steam and wine on PATH that record how they were
// started.
TEST(GameLaunch, AWindowsGameFileStartsThroughTheRunnerOnPath) {
    // ~/.steam/steam is a link to the real steam folder and the second library is listed under a
    // linked path, so install detection has to resolve links before it compares them with the
    // game's path.
    TemporaryFolder folder;
    const auto home = folder.path() / "home";
    const auto steamFolder = home / ".local/share/Steam";
    const auto library = folder.path() / "drive/SteamLibrary";
    std::filesystem::create_directories(steamFolder / "steamapps");
    std::filesystem::create_directories(home / ".steam");
    std::filesystem::create_directory_symlink(steamFolder, home / ".steam/steam");
    std::filesystem::create_directories(library);
    std::filesystem::create_directory_symlink(library, folder.path() / "SteamLibrary");
    // Entry 0 of the library listing is the steam folder and entry 1 is the linked library, which
    // lists app 221100; the manifest in the real library supplies the install folder, so only
    // steamsDayz counts as the steam install.
    writeFile(steamFolder / "steamapps/libraryfolders.vdf",
              "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steamFolder.string() +
                  "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                  (folder.path() / "SteamLibrary").string() +
                  "\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"221100\"\t\t\"16000000000\"\n\t\t}\n\t}\n}\n");
    writeFile(library / "steamapps/appmanifest_221100.acf",
              "\"AppState\"\n{\n\t\"appid\"\t\t\"221100\"\n\t\"installdir\"\t\t\"DayZ\"\n}\n");

    // All three game files get the same content, so only where each file sits decides which runner
    // is picked.
    const std::string windowsProgram =
        std::string("MZ\x90\0\3\0\0\0", 8) + "This program cannot be run in DOS mode";
    const auto steamsDayz = library / "steamapps/common/DayZ/DayZ_x64.exe";
    // This copy sits under the steam folder's steamapps/common but in a folder that no manifest
    // names, so it is not the steam install.
    const auto copyInSteam = steamFolder / "steamapps/common/DayZ Kestrelmor/DayZ_x64.exe";
    const auto community = folder.path() / "games/DayZ Kestrelmor/DayZ_x64.exe";
    for (const auto& game : {steamsDayz, copyInSteam, community}) {
        writeFile(game, windowsProgram);
    }

    // Each fake runner records its name, its folder and its arguments with
    // shell built-ins only: PATH holds nothing but the runners.
    const auto record = folder.path() / "ran.txt";
    // Each bin folder holds only the runners named in the call, and "neither" stays empty. Each
    // script writes its own name, $PWD and every argument, one per line, over ran.txt, and
    // owner_all makes it executable.
    const auto runnersIn = [&](const std::string& binName, std::vector<std::string> names) {
        const auto bin = folder.path() / binName;
        std::filesystem::create_directories(bin);
        for (const std::string& name : names) {
            writeFile(bin / name, "#!/bin/sh\nprintf '%s\\n' " + name + " \"$PWD\" \"$@\" > \"" +
                                      record.string() + "\"\n");
            std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
        }
        return bin.string();
    };
    const std::string both = runnersIn("both", {"steam", "wine"});
    const std::string wineOnly = runnersIn("wine-only", {"wine"});
    const std::string steamOnly = runnersIn("steam-only", {"steam"});
    const std::string neither = runnersIn("neither", {});

    const std::string options =
        "-connect=192.0.2.10\n-port=555\n-nologs\n-name=Ann\n-mod=modA;modB\n";
    // Expected record for the steam runner: its name, the game's folder, -applaunch, the id, then
    // the options; the wine runner gets the game's full path before the options instead.
    const auto bySteam = [&](const std::filesystem::path& game) {
        return "steam\n" + game.parent_path().string() + "\n-applaunch\n221100\n" + options;
    };
    const auto byWine = [&](const std::filesystem::path& game) {
        return "wine\n" + game.parent_path().string() + "\n" + game.string() + "\n" + options;
    };
    struct StartCase {
        const char* name;
        std::filesystem::path game;
        std::string path;
        std::optional<std::string> chosen;
        std::string expected;  // empty: no runner, nothing started
    };
    // These rows repeat the gameCommand rules with real lookup: runners are found through PATH and
    // the choice through the variable named by gameRunnerVariable, with nullopt unsetting it.
    const std::vector<StartCase> cases = {
        {"Steam's own DayZ: Steam", steamsDayz, both, std::nullopt, bySteam(steamsDayz)},
        {"the community's folder: Wine, though Steam is there", community, both, std::nullopt,
         byWine(community)},
        {"a copy in another folder of steamapps/common: Wine", copyInSteam, both, std::nullopt,
         byWine(copyInSteam)},
        {"Steam's own DayZ without Steam: Wine", steamsDayz, wineOnly, std::nullopt,
         byWine(steamsDayz)},
        {"the community's folder with only Steam: no runner", community, steamOnly, std::nullopt,
         ""},
        {"neither runner", steamsDayz, neither, std::nullopt, ""},
        {"Steam forced for the community's folder", community, both, "steam", bySteam(community)},
        {"Wine forced for Steam's own DayZ", steamsDayz, both, "wine", byWine(steamsDayz)},
        {"the forced runner is missing", steamsDayz, wineOnly, "steam", ""},
        {"an unknown choice is automatic", community, both, "proton", byWine(community)},
    };
    // HOME points at the fake home and XDG_DATA_HOME is unset, so the steam folder can only be
    // found through the home folder.
    EnvironmentOverride environment;
    environment.set("HOME", home.string());
    environment.set("XDG_DATA_HOME", std::nullopt);
    const std::vector<std::string> arguments =
        gameArguments({"192.0.2.10", "555", "modA;modB"}, "Ann");
    for (const StartCase& testCase : cases) {
        // The record is removed first so that a file left by the previous row cannot satisfy
        // waitFor.
        std::filesystem::remove(record);
        environment.set("PATH", testCase.path);
        environment.set(std::string(gameRunnerVariable), testCase.chosen);
        // An empty expectation means no runner fits, and startGameProgram must report
        // RunnerMissing.
        if (testCase.expected.empty()) {
            EXPECT_EQ(startGameProgram(testCase.game, arguments), GameStart::RunnerMissing)
                << testCase.name;
            continue;
        }
        EXPECT_EQ(startGameProgram(testCase.game, arguments), GameStart::Started) << testCase.name;
        EXPECT_TRUE(waitFor([&] { return readFile(record) == testCase.expected; }))
            << testCase.name << ": expected\n"
            << testCase.expected << "came\n"
            << readFile(record);
    }
}

TEST(GameLaunch, AGameThatCannotStartIsReported) {
    TemporaryFolder folder;
    // No game file in the folder: nothing can be started.
    std::vector<std::string> messages;
    // With no game file in the folder the start fails, so launchGame returns StartFailed and posts
    // exactly one message.
    const GameLaunchServices services = gameServicesIn(
        folder.path(), [&](std::string_view message) { messages.emplace_back(message); });
    EXPECT_EQ(launchGame({"192.0.2.10", "555", ""}, "Ann", services), LaunchOutcome::StartFailed);
    EXPECT_EQ(messages, std::vector<std::string>{std::string(gameStartFailedMessage)});
}

}  // namespace

/*
 * Turns a server and a nickname into the game's options, checks through the injected services
 * whether the game may start, and picks the program that starts it. launchGame reaches the
 * platform only through GameLaunchServices; gameServicesIn binds its startGame to
 * startGameProgram, which sorts the game file with gameCopyOf, looks for runners only for a
 * Windows copy, builds the command with gameCommand and runs it. Every refusal goes through
 * showError before its outcome is returned.
 */
#include "play/game_launch.hpp"

#include <cstdlib>
#include <utility>

#include "platform/process.hpp"
#include "play/steam_library.hpp"
#include "settings/launcher_settings.hpp"

std::vector<std::string> gameArguments(const ServerEntry& server, std::string_view nickname) {
    return {
        "-connect=" + server.address,     "-port=" + server.port, "-nologs",
        "-name=" + std::string(nickname), "-mod=" + server.mods,
    };
}

LaunchOutcome launchGame(const ServerEntry& server, std::string_view nickname,
                         const GameLaunchServices& services) {
    // The check is asked once and kept, so the message shown here and the outcome returned below
    // agree even if the process starts or ends in between.
    const bool running = services.gameIsRunning();
    if (running) {
        services.showError(gameRunningMessage);
    }
    // A missing nickname wins the returned outcome even when the game also runs, although both
    // messages have then been shown.
    if (nickname.empty()) {
        services.showError(nicknameMissingMessage);
        return LaunchOutcome::NicknameMissing;
    }
    if (running) {
        return LaunchOutcome::GameRunning;
    }
    switch (services.startGame(gameArguments(server, nickname))) {
        case GameStart::Started:
            return LaunchOutcome::Started;
        case GameStart::RunnerMissing:
            services.showError(gameRunnerMissingMessage);
            return LaunchOutcome::RunnerMissing;
        // Failed leaves the switch and reaches the shared message below, as would any value
        // outside the three.
        case GameStart::Failed:
            break;
    }
    services.showError(gameStartFailedMessage);
    return LaunchOutcome::StartFailed;
}

std::optional<GameCommand> gameCommand(const std::filesystem::path& gameExecutable,
                                       const std::vector<std::string>& gameOptions, GameCopy copy,
                                       const GameRunners& runners) {
    const std::filesystem::path gameFolder = gameExecutable.parent_path();
    if (copy == GameCopy::Native) {
        return GameCommand{gameExecutable, gameOptions, gameFolder};
    }
    // Worked cases: a SteamInstall copy with the variable unset and both runners found goes to
    // Steam; the same copy with "wine" goes to Wine; "steam" with no Steam on PATH returns none,
    // because the Wine branch requires steamChosen to be false.
    const bool steamChosen = runners.chosen == "steam";
    const bool wineChosen = runners.chosen == "wine";
    const bool steamStartsThisCopy = copy == GameCopy::SteamInstall && !wineChosen;
    if (!runners.steam.empty() && (steamChosen || steamStartsThisCopy)) {
        // Steam starts its own copy of DayZ, under Proton, with these options.
        std::vector<std::string> arguments{"-applaunch", std::string(dayzSteamApplication)};
        arguments.insert(arguments.end(), gameOptions.begin(), gameOptions.end());
        return GameCommand{runners.steam, std::move(arguments), gameFolder};
    }
    // Wine is given the game file as its first argument, and the server's options follow
    // unchanged.
    if (!runners.wine.empty() && !steamChosen) {
        std::vector<std::string> arguments{gameExecutable.string()};
        arguments.insert(arguments.end(), gameOptions.begin(), gameOptions.end());
        return GameCommand{runners.wine, std::move(arguments), gameFolder};
    }
    return std::nullopt;
}

GameRunners findGameRunners() {
    GameRunners runners;
    // getenv gives null when the variable is unset, leaving chosen empty, which matches neither
    // "steam" nor "wine".
    if (const char* chosen = std::getenv(std::string(gameRunnerVariable).c_str())) {
        runners.chosen = chosen;
    }
    runners.steam = findProgramOnPath("steam");
    runners.wine = findProgramOnPath("wine");
    return runners;
}

namespace {

GameCopy gameCopyOf(const std::filesystem::path& gameExecutable) {
    if (!needsWindowsRunner(gameExecutable)) {
        return GameCopy::Native;
    }
    return isSteamInstall(gameExecutable.parent_path(), dayzSteamApplication, steamRootFolders())
               ? GameCopy::SteamInstall
               : GameCopy::OtherWindowsCopy;
}

}  // namespace

GameStart startGameProgram(const std::filesystem::path& gameExecutable,
                           const std::vector<std::string>& gameOptions) {
    // A native copy searches nothing on PATH: the empty runners are never read, because
    // gameCommand returns before looking at them.
    const GameCopy copy = gameCopyOf(gameExecutable);
    const std::optional<GameCommand> command =
        gameCommand(gameExecutable, gameOptions, copy,
                    copy == GameCopy::Native ? GameRunners{} : findGameRunners());
    if (!command) {
        return GameStart::RunnerMissing;
    }
    // Only a direct start runs the game file itself; starts through Steam or Wine leave its
    // permissions as they are.
    if (command->program == gameExecutable) {
        makeOwnerExecutable(gameExecutable);
    }
    return runProgram(command->program, command->arguments, command->workingFolder)
               ? GameStart::Started
               : GameStart::Failed;
}

GameLaunchServices gameServicesIn(const std::filesystem::path& gameFolder,
                                  std::function<void(std::string_view)> showError) {
    // Both lambdas capture the game path by value, so the services stay usable after gameFolder is
    // gone.
    const std::filesystem::path game = gameFolder / LauncherSettings::gameExecutable;
    return {
        [game] { return programIsRunning(game); },
        [game](const std::vector<std::string>& arguments) {
            return startGameProgram(game, arguments);
        },
        std::move(showError),
    };
}

#include "play/game_launch.hpp"

#include <cstdio>
#include <utility>

#include "platform/open_file.hpp"
#include "platform/process.hpp"
#include "settings/launcher_settings.hpp"

std::vector<std::string> gameArguments(const ServerEntry& server, std::string_view nickname) {
    return {
        "-connect=" + server.address,     "-port=" + server.port, "-nologs",
        "-name=" + std::string(nickname), "-mod=" + server.mods,
    };
}

LaunchOutcome launchGame(const ServerEntry& server, std::string_view nickname,
                         const GameLaunchServices& services) {
    const bool running = services.gameIsRunning();
    if (running) {
        services.showError(gameRunningMessage);
    }
    if (nickname.empty()) {
        services.showError(nicknameMissingMessage);
        return LaunchOutcome::NicknameMissing;
    }
    if (running) {
        return LaunchOutcome::GameRunning;
    }
    if (!services.startGame(gameArguments(server, nickname))) {
        services.showError(gameStartFailedMessage);
        return LaunchOutcome::StartFailed;
    }
    return LaunchOutcome::Started;
}

bool gameIsRunning(const std::filesystem::path& gameExecutable) {
    std::FILE* file = openFile(gameExecutable, "a+");
    if (file == nullptr) {
        return true;
    }
    std::fclose(file);
    return false;
}

bool startGameProgram(const std::filesystem::path& gameExecutable,
                      const std::vector<std::string>& arguments) {
    makeOwnerExecutable(gameExecutable);
    return runProgram(gameExecutable, arguments, gameExecutable.parent_path());
}

GameLaunchServices gameServicesIn(const std::filesystem::path& gameFolder,
                                  std::function<void(std::string_view)> showError) {
    const std::filesystem::path game = gameFolder / LauncherSettings::gameExecutable;
    return {
        [game] { return gameIsRunning(game); },
        [game](const std::vector<std::string>& arguments) {
            return startGameProgram(game, arguments);
        },
        std::move(showError),
    };
}

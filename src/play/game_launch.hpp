#pragma once
// Starting the game on one community server. The decision (is the game
// already running, is there a nickname, which arguments) is separate from
// the platform work so that it can be checked without a window or a game.
// Nothing here opens an overlay: the caller does that when the nickname is
// missing.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "play/links.hpp"

inline constexpr std::string_view gameRunningMessage = "The game is already running!";
inline constexpr std::string_view nicknameMissingMessage = "You need to create a NickName!";
inline constexpr std::string_view gameStartFailedMessage = "There was an error opening the game!";

// The game's options, one argument each and never quoted: the values go to
// the game exactly as the links text and the nickname hold them.
std::vector<std::string> gameArguments(const ServerEntry& server, std::string_view nickname);

// What launching needs from the outside world.
struct GameLaunchServices {
    std::function<bool()> gameIsRunning;
    std::function<bool(const std::vector<std::string>& arguments)> startGame;
    std::function<void(std::string_view message)> showError;
};

enum class LaunchOutcome { Started, GameRunning, NicknameMissing, StartFailed };

// Tests for a running game and a nickname (both are always tested, so both
// messages may appear, in that order), then starts the game.
LaunchOutcome launchGame(const ServerEntry& server, std::string_view nickname,
                         const GameLaunchServices& services);

// A running executable cannot be opened for writing, so a failed open for
// appending means the game runs (or cannot be touched at all). The open
// creates an empty file when there is none; starting that then fails and is
// reported, and the next update pass replaces it.
bool gameIsRunning(const std::filesystem::path& gameExecutable);

// Gives the game the owner's execute permission and starts it with its own
// folder as the working folder. True when it was started.
bool startGameProgram(const std::filesystem::path& gameExecutable,
                      const std::vector<std::string>& arguments);

// The services above for the DayZ_x64.exe of gameFolder, with errors shown
// through showError.
GameLaunchServices gameServicesIn(const std::filesystem::path& gameFolder,
                                  std::function<void(std::string_view)> showError);

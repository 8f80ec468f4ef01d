#pragma once
// Starting the game on one community server. The decision (is the game
// already running, is there a nickname, which program starts the game with
// which arguments) is separate from the platform work so that it can be
// checked without a window or a game. Nothing here opens an overlay: the
// caller does that when the nickname is missing.
//
// DayZ_x64.exe is a Windows program. Where the system cannot start it by
// itself, Linux players run it through Steam (Proton) or Wine. Steam can
// only start its own install of DayZ, whatever folder the launcher keeps:
// it is asked, by DayZ's application number with the server's options, only
// when the game folder is that install (see steam_library.hpp). The game file
// of any other folder is started by Wine from that folder. Steam's own
// install without Steam on PATH falls back to Wine too. The environment
// variable LAUNCHER_GAME_RUNNER set to "steam" or "wine" forces one of them
// for any folder; any other value, or none, chooses as above.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "play/links.hpp"

inline constexpr std::string_view gameRunningMessage = "The game is already running!";
inline constexpr std::string_view nicknameMissingMessage = "You need to create a NickName!";
inline constexpr std::string_view gameStartFailedMessage = "There was an error opening the game!";
inline constexpr std::string_view gameRunnerMissingMessage =
    "The game is a Windows program: install Steam (to play through Proton) or Wine to start it.";

inline constexpr std::string_view gameRunnerVariable = "LAUNCHER_GAME_RUNNER";
// DayZ's application number on Steam.
inline constexpr std::string_view dayzSteamApplication = "221100";

// The game's options, one argument each and never quoted: the values go to
// the game exactly as the links text and the nickname hold them.
std::vector<std::string> gameArguments(const ServerEntry& server, std::string_view nickname);

enum class GameStart { Started, Failed, RunnerMissing };

// What launching needs from the outside world.
struct GameLaunchServices {
    std::function<bool()> gameIsRunning;
    std::function<GameStart(const std::vector<std::string>& arguments)> startGame;
    std::function<void(std::string_view message)> showError;
};

enum class LaunchOutcome { Started, GameRunning, NicknameMissing, StartFailed, RunnerMissing };

// Tests for a running game and a nickname (both are always tested, so both
// messages may appear, in that order), then starts the game.
LaunchOutcome launchGame(const ServerEntry& server, std::string_view nickname,
                         const GameLaunchServices& services);

// The programs that may start a Windows game here.
struct GameRunners {
    // The value of LAUNCHER_GAME_RUNNER, empty when it is not set.
    std::string chosen;
    // Found on PATH; empty when not installed.
    std::filesystem::path steam;
    std::filesystem::path wine;
};

// Which game file is to be started.
enum class GameCopy {
    Native,            // a program this system starts by itself
    SteamInstall,      // a Windows program in Steam's own install of DayZ
    OtherWindowsCopy,  // a Windows program in any other folder
};

// One program start: the program, its arguments (without its own name) and
// the folder it starts in.
struct GameCommand {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::filesystem::path workingFolder;

    bool operator==(const GameCommand&) const = default;
};

// How to start the game file with the game's options: the file itself for
// a native program, else Steam or Wine as described at the top. None when
// such a game has no runner.
std::optional<GameCommand> gameCommand(const std::filesystem::path& gameExecutable,
                                       const std::vector<std::string>& gameOptions, GameCopy copy,
                                       const GameRunners& runners);

// Steam and Wine as found on PATH, and the runner chosen in the environment.
GameRunners findGameRunners();

// Starts the game file through gameCommand, as the copy its folder makes it
// (Steam's own install is looked for in this user's Steam folders); a game
// started by itself first gets the owner's execute permission and starts in
// its own folder.
GameStart startGameProgram(const std::filesystem::path& gameExecutable,
                           const std::vector<std::string>& gameOptions);

// The services above for the DayZ_x64.exe of gameFolder, with errors shown
// through showError. The game runs while a process runs it (see
// programIsRunning): under Steam or Wine that is the Windows process named
// DayZ_x64.exe, which is also what closing the launcher ends.
GameLaunchServices gameServicesIn(const std::filesystem::path& gameFolder,
                                  std::function<void(std::string_view)> showError);

#pragma once
// The launcher's objects and who gets what. The application makes the
// log, the nickname, the Patcher, the screen, the window model, the controller and
// (inside a game folder) the presence publisher, in that order, and hands
// each the settings values and the other objects it needs; nothing below it
// makes or finds another part on its own. It also starts the HTTP library,
// once the first frame is shown and before any run can begin.

#include <filesystem>
#include <memory>

#include "patcher/patcher.hpp"
#include "patcher/run_log.hpp"
#include "play/controller.hpp"
#include "play/links.hpp"
#include "play/nickname.hpp"
#include "play/run_cause.hpp"
#include "presence/presence_publisher.hpp"
#include "ui/model/window_model.hpp"
#include "ui/screen.hpp"

struct LauncherOptions {
    // Servers, game folder, running launcher and data folder of the runs.
    PatcherEnvironment patcher;
    // Created at start; holds the nickname file. Empty: no nickname file.
    std::filesystem::path dataFolder;
    // Where the game is started.
    std::filesystem::path gameFolder;
    // Outside a game folder only the notice is shown: no presence, no run.
    bool insideGameFolder = true;
    DefaultLinks links;
    ScreenOptions screen;
};

class LauncherApplication {
public:
    // Shows the window; throws what the screen throws when it cannot.
    explicit LauncherApplication(LauncherOptions options);
    LauncherApplication(const LauncherApplication&) = delete;
    LauncherApplication& operator=(const LauncherApplication&) = delete;

    // Inside a game folder starts the presence thread and the first update
    // run; then runs the event loop until the window is closed.
    void run();

    const LauncherOptions options;
    // In the data folder: the runs' requests, failures and deleted files,
    // and the game starts.
    RunLog log;
    RunCause cause;
    Nickname nickname;
    Patcher patcher;
    Screen screen;
    WindowModel model;
    Controller controller;
    // Made when the presence thread starts.
    std::unique_ptr<PresencePublisher> presence;
};

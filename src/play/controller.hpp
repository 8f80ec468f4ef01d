#pragma once
// The window controller: the launcher's only decision-maker on the UI thread.
// Once per tick it consumes the clicks the input handlers recorded, decides
// what the window shows (overlays, menu, play buttons, links), mirrors the
// Patcher's progress into the bottom panel, answers the Patcher's request
// for a decision, saves the nickname, opens the community links and starts
// the game. It only marks what must be repainted; it never paints.
//
// A run that got no patch info is started again by itself after a while
// (play/patch_info_retry.hpp), and "Check Files" can be used meanwhile; the
// play buttons stay disabled and the texts are the run's own.
//
// The work is done only when its inputs change: the links text is parsed
// when it is new, a finished run enables the buttons and flashes the window
// once, and nothing is marked for repainting when nothing changed. Whatever
// needs the display (pointer, flashing, minimising, message boxes) comes in
// through ControllerServices, so the tick runs in tests without one.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "patcher/patcher.hpp"
#include "play/game_launch.hpp"
#include "play/links.hpp"
#include "play/nickname.hpp"
#include "play/patch_info_retry.hpp"
#include "play/progress_display.hpp"
#include "play/speed_limit_choice.hpp"
#include "settings/launcher_settings.hpp"
#include "ui/model/window_model.hpp"

struct PointerState {
    std::int32_t x = 0;  // window coordinates
    std::int32_t y = 0;
    bool leftButtonDown = false;
};

struct ControllerServices {
    // The pointer now, or none when it cannot be asked.
    std::function<std::optional<PointerState>()> pointer;
    // Continues a drag of the About scroll thumb at a pointer's y.
    std::function<void(std::int32_t pointerY)> scrollTo;
    std::function<void()> flashWindow;
    std::function<void()> minimiseWindow;
    // Opens a community link; only web addresses are opened.
    std::function<void(const std::string& address)> openLink;
    // Opens the launcher's log with the system's program for it.
    std::function<void()> openLog;
    // Why the latest run did not end well (play/run_cause.hpp); empty when
    // nothing failed. Missing: no cause line.
    std::function<std::string()> runCause;
    // Milliseconds since 1970-01-01 UTC.
    std::function<std::int64_t()> now;
    GameLaunchServices game;
};

struct Controller {
    // The model edits the nickname's text; the controller saves it when the
    // entry is confirmed.
    Controller(WindowModel& model, Patcher& patcher, Nickname& nickname,
               ControllerServices services, DefaultLinks defaults,
               RetryWaits retryWaits = productionRetryWaits);

    WindowModel& model;
    Patcher& patcher;
    Nickname& nickname;
    ControllerServices services;
    DefaultLinks defaults;

    // The links and the three servers of the play buttons.
    CommunityLinks links;
    // The links text last parsed; none before the first tick of the normal
    // screen.
    std::optional<std::string> parsedLinksText;
    // The finished run has enabled the buttons and flashed the window.
    bool finishedRunHandled = false;
    // The run that got no patch info has enabled "Check Files" and set when
    // to try again.
    bool runWithoutPatchInfoHandled = false;
    PatchInfoRetry retry;
    ProgressDisplay progress;
    // The player's speed limit: the menu entry steps through the choices and
    // keeps each in its file; every run started is given it. The owner sets
    // the loaded one before the first run; by default the build's, kept
    // nowhere.
    SpeedLimitChoice speedLimit{{}, LauncherSettings::downloadSpeedLimit};
};

void controllerTick(Controller& controller);

// Starts an update pass (or a full check): the speed measurement restarts,
// the play buttons and "Check Files" stay disabled until the run finishes,
// then the Patcher waits for its previous run and starts the next.
void startPatcher(Controller& controller, bool fullCheck);

// "Try again" on a raised report: as startPatcher for an update pass, but the
// waiting run is told of the restart before its report is answered, so it
// ends without a pass on another server.
void tryAgain(Controller& controller);

// The milliseconds since 1970-01-01 UTC of the system clock.
std::int64_t currentTimeMilliseconds();

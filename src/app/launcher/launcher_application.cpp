/*
 * Builds the launcher's parts and wires them together: a run log, the stored nickname, a patcher
 * whose observer writes to the log and records why runs end, the screen, the window model, and a
 * controller given callbacks into the screen, the browser and the game. The constructor prepares
 * the data folder, loads saved choices and shows the first frame. run then starts presence and the
 * first patcher run, but only inside the game folder, and hands control to the event loop, which
 * ticks the controller and takes patcher snapshots.
 */
#include "app/launcher/launcher_application.hpp"

#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/http_transfer.hpp"
#include "patcher/patcher_snapshot.hpp"
#include "play/community_link.hpp"
#include "settings/launcher_settings.hpp"
#include "ui/event_loop.hpp"
#include "ui/messages.hpp"
#include "ui/model/input.hpp"
#include "util/file_system.hpp"
#include "util/record_file.hpp"

namespace {

// A notice goes to standard error too: the log lives in the data folder,
// which may be what cannot be written.
void tellNotice(RunLog& log, const std::string& text) {
    log.write(text);
    std::cerr << "launcher: " << text << '\n';
}

// The runs tell the log what they do, besides what their owner asked for,
// and the window why they ended short.
PatcherEnvironment withLog(PatcherEnvironment environment, RunLog& log, RunCause& cause) {
    // The cause wraps the log's observer so it sees every event; notice is set after the wrapping,
    // so it replaces whatever notice hook the wrapped observer had.
    environment.observer = cause.watching(runLogObserver(log));
    environment.observer.notice = [&log](const std::string& text) { tellNotice(log, text); };
    return environment;
}

// Every game start goes to the log with its options and whether it started.
GameLaunchServices loggingGameStarts(GameLaunchServices services, RunLog& log) {
    // The original startGame is moved into the new callback, which calls it first and then writes
    // one line; for example, arguments a and b on success give "Game started: a b".
    services.startGame = [startGame = std::move(services.startGame),
                          &log](const std::vector<std::string>& arguments) {
        const GameStart outcome = startGame(arguments);
        std::string line = outcome == GameStart::Started ? "Game started:"
                           : outcome == GameStart::RunnerMissing
                               ? "Game could not be started (neither Steam nor Wine found):"
                               : "Game could not be started:";
        for (const std::string& argument : arguments) {
            line += " " + argument;
        }
        log.write(line);
        return outcome;
    };
    return services;
}

// What the controller needs of the display, the browser and the game.
ControllerServices controllerServices(Screen& screen, WindowModel& model,
                                      const std::filesystem::path& gameFolder,
                                      const std::filesystem::path& dataFolder, RunLog& log,
                                      const RunCause& cause) {
    ControllerServices services;
    services.pointer = [&screen]() -> std::optional<PointerState> {
        const WindowPointer pointer = screen.pointer();
        if (!pointer.known) {
            return std::nullopt;
        }
        return PointerState{pointer.x, pointer.y, pointer.leftButtonDown};
    };
    services.scrollTo = [&model](std::int32_t pointerY) { scrollTo(model, pointerY); };
    services.flashWindow = [&screen] { screen.flash(); };
    services.minimiseWindow = [&screen] { screen.minimise(); };
    services.openLink = [](const std::string& address) {
        openCommunityLink(address, showErrorMessage);
    };
    // With no data folder an empty path is passed in place of the log's file.
    services.openLog = [&log, dataFolder] {
        openLogFile(dataFolder.empty() ? std::filesystem::path{} : log.file(), showErrorMessage);
    };
    services.runCause = [&cause] { return cause.line(); };
    services.now = currentTimeMilliseconds;
    services.game = loggingGameStarts(gameServicesIn(gameFolder, showErrorMessage), log);
    return services;
}

}  // namespace

LauncherApplication::LauncherApplication(LauncherOptions launcherOptions)
    : options(std::move(launcherOptions)),
      log(options.dataFolder),
      nickname(options.dataFolder),
      patcher(withLog(options.patcher, log, cause)),
      screen(options.screen),
      model(screen.layout(), WindowTexts{screen.title(), std::string(LauncherSettings::aboutText)},
            nickname.text()),
      controller(
          model, patcher, nickname,
          controllerServices(screen, model, options.gameFolder, options.dataFolder, log, cause),
          options.links) {
    // An empty data folder means nothing is kept; otherwise the folder is created, and a failed
    // write check is only reported and does not stop start-up.
    if (!options.dataFolder.empty()) {
        createDirectories(options.dataFolder.string() + "/");
        if (std::error_code error; !canWriteIn(options.dataFolder, error)) {
            tellNotice(log, "The data folder " + options.dataFolder.string() +
                                " cannot be written (" + error.message() +
                                "): the nickname, the log and the records of "
                                "releases and verified files are not kept");
        }
    }
    // The nickname and the speed limit are loaded only after the data folder exists;
    // loadSpeedLimitChoice also receives the download speed limit from the patcher options.
    nickname.load();
    controller.speedLimit =
        loadSpeedLimitChoice(options.dataFolder, options.patcher.downloadSpeedLimit);
    screen.show(model, takeSnapshot(patcher));
    // Only the first run needs the HTTP library: the first frame does not
    // wait for it.
    initHttpTransfer();
    // Outside the game folder the window opens on the wrong-folder view, and run starts neither
    // presence nor the patcher.
    if (!options.insideGameFolder) {
        model.view = View::WrongFolder;
    }
}

void LauncherApplication::run() {
    if (options.insideGameFolder) {
        // The application owns the presence publisher and creates it only here, so it exists only
        // in runs inside the game folder.
        presence = std::make_unique<PresencePublisher>();
        startPresenceThread(*presence, nickname.text());
        startPatcher(controller, false);
    }
    // run returns only when runEventLoop does; on each turn the loop advances the controller and
    // takes a fresh patcher snapshot.
    runEventLoop(screen, model,
                 EventLoopCalls{[this] { controllerTick(controller); },
                                [this] { return takeSnapshot(patcher); }});
}

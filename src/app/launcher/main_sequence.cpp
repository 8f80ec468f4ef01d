#include "app/launcher/main_sequence.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "play/controller.hpp"
#include "presence/presence_publisher.hpp"
#include "settings/launcher_settings.hpp"
#include "ui/event_loop.hpp"
#include "ui/launcher_window.hpp"

void runMainSequence(bool insideGameFolder, const std::vector<std::string>& patchInfoServers) {
    WindowOptions options;
    options.patcher.patchInfoServers = patchInfoServers;
    options.patcher.gameFolder = executableFolder();
    options.patcher.runningExecutable = executablePath();
    options.patcher.dataFolder = dataFolder();
    options.dataFolder = dataFolder();

    // The window, the controller and the presence record live until the
    // process ends and are never freed: the worker and presence threads may
    // still use them while the process exits.
    auto* window = new LauncherWindow(std::move(options));
    if (!insideGameFolder) {
        window->model->view = View::WrongFolder;
    }
    auto* controller =
        new Controller(*window->model, *window->patcher, *window->nickname,
                       windowServices(*window, executableFolder()),
                       DefaultLinks{std::string(LauncherSettings::defaultWebSite),
                                    std::string(LauncherSettings::defaultDiscordInvite)});
    if (insideGameFolder) {
        auto* presence = new PresencePublisher;
        startPresenceThread(*presence, window->nickname->text());
        startPatcher(*controller, false);
    }

    runEventLoop(*window, [controller] { controllerTick(*controller); });

    // Closing the launcher closes the game it started.
    killProcessesByName(LauncherSettings::gameExecutable);
    std::fflush(nullptr);
    std::_Exit(0);
}

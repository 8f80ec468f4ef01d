#include "app/launcher/main_sequence.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/launcher/launcher_application.hpp"
#include "patcher/release/signed_release.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "settings/launcher_settings.hpp"

void runMainSequence(bool insideGameFolder, const std::vector<std::string>& patchInfoServers) {
    LauncherOptions options;
    options.patcher.patchInfoServers = patchInfoServers;
    options.patcher.gameFolder = executableFolder();
    options.patcher.runningExecutable = executablePath();
    options.patcher.dataFolder = dataFolder();
    options.patcher.trust.publicKey = std::string(LauncherSettings::releasePublicKey);
    options.patcher.trust.stateFile = dataFolder() / releaseStateFileName;
    options.dataFolder = dataFolder();
    options.gameFolder = executableFolder();
    options.insideGameFolder = insideGameFolder;
    options.links = DefaultLinks{std::string(LauncherSettings::defaultWebSite),
                                 std::string(LauncherSettings::defaultDiscordInvite)};

    // The application lives until the process ends and is never freed: the
    // worker and presence threads may still use its parts while the process
    // exits.
    auto* application = new LauncherApplication(std::move(options));
    application->run();

    // Closing the launcher closes the game it started.
    killProcessesByName(LauncherSettings::gameExecutable);
    std::fflush(nullptr);
    std::_Exit(0);
}

// The launcher's entry point: either the hand-over of a launcher update
// ("-update"), or the launcher proper, kept to one instance per user.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/launcher/hand_over.hpp"
#include "app/launcher/main_sequence.hpp"
#include "app/launcher/start_up.hpp"
#include "net/user_agent.hpp"
#include "patcher/build_identity.hpp"
#include "patcher/game_folder.hpp"
#include "platform/instance_lock.hpp"
#include "platform/process.hpp"
#include "settings/launcher_settings.hpp"
#include "ui/messages.hpp"
#include "util/text.hpp"

namespace {

// As servers see this program in the User-Agent of its requests.
constexpr std::string_view programName = "kestrelmor-launcher";

constexpr std::string_view alreadyOpenMessage = "The Launcher is already open !";

constexpr std::string_view usage =
    "Usage: launcher\n"
    "The DayZ Kestrelmor launcher. Install it as Launcher.exe in the game folder\n"
    "(a folder whose name contains \"dz\", \"dayz\" or \"kestrelmor\") and start it\n"
    "without arguments: it updates the game files, keeps the player's nickname\n"
    "and starts the game on the community's servers.\n"
    "\n"
    "  -update   used by the launcher itself: put this copy in place of the\n"
    "            Launcher.exe of its folder and start it\n"
    "  --version show the version, the system, the built-in servers and the\n"
    "            release key of this build\n"
    "  --help    show this text\n";

std::vector<std::string> patchInfoServers() {
#ifdef LAUNCHER_TEST_SERVER_OVERRIDE
    // Test builds only: the end-to-end tests serve their own update tree.
    if (const char* servers = std::getenv("LAUNCHER_E2E_PATCH_INFO_SERVERS")) {
        return splitNonEmpty(servers, ';');
    }
#endif
    return builtInServers();
}

int handOverRole() {
    HandOverOptions options;
    options.endProcesses = [](std::string_view name) { killProcessesByName(name); };
    options.showError = showErrorMessage;
    handOver(executablePath(), executableFolder(), options);
    return 0;
}

int normalStart() {
    // The lock stays held until the process ends; the kernel releases it. A
    // lock file that cannot be opened does not keep the player out: only a
    // running launcher that holds the lock does.
    static std::optional<InstanceLock> instanceLock =
        InstanceLock::acquire(LauncherSettings::instanceName);
    if (!instanceLock && InstanceLock::lastFailure() == InstanceLockFailure::HeldByAnotherProcess) {
        showWarningMessage(alreadyOpenMessage);
        return 0;
    }
    try {
        runMainSequence(isGameFolder(executableFolder().string()), patchInfoServers());
    } catch (const std::exception& error) {
        showErrorMessage(error.what());
        // The worker may still be running: end without waiting for it.
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    setProgramName(programName);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fputs(usage.data(), stdout);
        return 0;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        std::fputs(versionText(programName).c_str(), stdout);
        return 0;
    }
    if (selectRole(arguments) == LauncherRole::HandOver) {
        return handOverRole();
    }
    return normalStart();
}

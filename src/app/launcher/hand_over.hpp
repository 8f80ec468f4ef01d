#pragma once
// The receiving side of a launcher update: the newly downloaded launcher,
// started with "-update", puts a copy of itself in place of the Launcher.exe
// of its own folder and starts that. The copy is written beside the target
// and renamed over it, so the installed launcher is never half written; it
// only happens once no process runs the installed launcher any more (a
// running one is ended, and the attempt repeated). Nothing else of the
// launcher (window, lock, presence) is started on this path.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

inline constexpr std::string_view handOverFailedMessage =
    "Unable to close the last instance of Launcher.exe";

struct HandOverOptions {
    // Attempts after the first one; each ends the running launchers first.
    int retries = 20;
    std::chrono::milliseconds retryWait{200};
    std::function<void(std::string_view executableName)> endProcesses;
    std::function<void(std::string_view message)> showError;
};

enum class HandOverResult {
    Started,      // replaced and started
    StartFailed,  // replaced, but the new Launcher.exe could not be started
    NotReplaced,  // still running after every retry, or not writable; the message was shown
};

// True while a process runs the executable: it cannot be opened for writing.
bool executableIsRunning(const std::filesystem::path& executable);

// Copies `source` over `target` by a rename from beside it, unless the target
// runs. The copy gets the owner's execute permission and is on the disk, its
// bytes before the rename and its name after it. False when nothing was
// replaced; no temporary file is left behind.
bool replaceExecutable(const std::filesystem::path& source, const std::filesystem::path& target);

HandOverResult handOver(const std::filesystem::path& ownExecutable,
                        const std::filesystem::path& folder, const HandOverOptions& options);

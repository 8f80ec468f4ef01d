/*
 * Puts a copy of the running executable in place of the installed launcher and starts it. handOver
 * calls replaceExecutable in a loop; that call refuses while the target is busy, copies the source
 * to a sibling ending in .new, flushes it, renames it over the target and flushes the folder.
 * Between failed attempts the caller's callbacks end running launchers and the loop waits. Once
 * the retries are used up, the error callback is called and nothing is started.
 */
#include "app/launcher/hand_over.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#include "platform/durable_file.hpp"
#include "platform/open_file.hpp"
#include "platform/process.hpp"
#include "platform/replace_file.hpp"
#include "settings/launcher_settings.hpp"

// Opening for update fails with text-file-busy on a file that a process is executing; any other
// failure, such as a missing file, gives false.
bool executableIsRunning(const std::filesystem::path& executable) {
    std::FILE* file = openFile(executable, "r+");
    if (file != nullptr) {
        std::fclose(file);
        return false;
    }
    return std::error_code(errno, std::generic_category()) == std::errc::text_file_busy;
}

bool replaceExecutable(const std::filesystem::path& source, const std::filesystem::path& target) {
    // A read-only launcher is replaced all the same.
    allowReplacing(target);
    if (executableIsRunning(target)) {
        return false;
    }
    std::filesystem::path beside = target;
    beside += ".new";
    std::error_code error;
    std::filesystem::copy_file(source, beside, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (!error) {
        makeOwnerExecutable(beside);
        // On the disk before it takes the launcher's name, and its new entry
        // too before the launcher is started: a power cut never leaves the
        // player an empty Launcher.exe.
        if (flushFile(beside, error)) {
            replaceFile(beside, target, error);
        }
        if (!error) {
            flushFolder(target.parent_path(), error);
        }
    }
    if (error) {
        std::filesystem::remove(beside, error);
        return false;
    }
    return true;
}

HandOverResult handOver(const std::filesystem::path& ownExecutable,
                        const std::filesystem::path& folder, const HandOverOptions& options) {
    const std::filesystem::path installed = folder / LauncherSettings::launcherFileName;
    int retries = 0;
    // With 20 retries there are at most 21 attempts, and a copy or rename failure counts the same
    // as a busy target.
    while (!replaceExecutable(ownExecutable, installed)) {
        if (retries >= options.retries) {
            if (options.showError) {
                options.showError(handOverFailedMessage);
            }
            return HandOverResult::NotReplaced;
        }
        if (options.endProcesses) {
            options.endProcesses(LauncherSettings::launcherFileName);
        }
        std::this_thread::sleep_for(options.retryWait);
        ++retries;
    }
    if (!runProgram(installed, {}, folder)) {
        return HandOverResult::StartFailed;
    }
    return HandOverResult::Started;
}

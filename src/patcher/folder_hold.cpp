/*
 * Tries the folder lock again every folderLockPoll until it is taken, cannot be taken at all, the
 * run is restarted, or the environment says to give up. The observer and statusMessage hear of a
 * busy folder once, at the first refusal. Only after such a wait is the message set back to the
 * initializing text.
 */
#include "patcher/folder_hold.hpp"

#include <thread>

#include "patcher/patcher.hpp"
#include "patcher/tree/files_in_progress.hpp"

FolderHold holdGameFolder(Patcher& patcher) {
    const PatcherEnvironment& environment = patcher.environment;
    const RunObserver& observer = environment.observer;
    const std::filesystem::path lockFile = folderLockPathOf(environment.gameFolder);
    FolderHold hold;
    bool told = false;
    for (;;) {
        // Checked before each try, so a restart ends the wait within one poll, with runGoesOn left
        // false.
        if (patcher.restartPending.load(std::memory_order_acquire)) {
            return hold;
        }
        FolderLockAttempt attempt = FolderLock::tryAcquire(lockFile);
        // An Unavailable lock lets the run go on without one; any other failure is waited on or
        // given up.
        if (attempt.lock || attempt.failure == FolderLockFailure::Unavailable) {
            if (!attempt.lock && observer.folderNotLocked) {
                observer.folderNotLocked(attempt.failureText);
            }
            if (told) {
                patcher.statusMessage.set(std::string(initializingMessage));
            }
            hold.runGoesOn = true;
            hold.lock = std::move(attempt.lock);
            return hold;
        }
        if (!told) {
            told = true;
            if (observer.folderBusy) {
                observer.folderBusy(lockFile, environment.busyFolder);
            }
            if (environment.busyFolder == BusyFolder::GiveUp) {
                patcher.status.store(UpdateStatus::Failed);
                patcher.statusMessage.set(std::string(folderBusyMessage));
                return hold;
            }
            patcher.statusMessage.set(std::string(waitingForFolderMessage));
        }
        std::this_thread::sleep_for(environment.folderLockPoll);
    }
}

#include "patcher/patcher.hpp"

#include "patcher/folder_hold.hpp"
#include "patcher/patcher_run.hpp"

Patcher::Patcher(PatcherEnvironment environment)
    : downloadSpeedLimit(environment.downloadSpeedLimit), environment(std::move(environment)) {
    verifiedFiles.tellSaveFailuresTo([this](const std::string& text) { notify(*this, text); });
}

Patcher::~Patcher() {
    if (worker.joinable()) {
        restartPending.store(true, std::memory_order_release);
        worker.join();
    }
}

void startPatcher(Patcher& patcher, bool fullCheck) {
    patcher.fullCheck.store(fullCheck);
    patcher.status.store(UpdateStatus::Starting);
    if (patcher.worker.joinable()) {
        patcher.restartPending.store(true, std::memory_order_release);
        patcher.worker.join();
    }
    // The previous run may have set its final status after Starting was set
    // above, while it was ending.
    patcher.status.store(UpdateStatus::Starting);
    patcher.restartPending.store(false, std::memory_order_release);
    patcher.waitingForDecision.store(false, std::memory_order_release);
    patcher.worker = std::thread([&patcher] {
        const PatcherEnvironment& environment = patcher.environment;
        const RunObserver& observer = environment.observer;
        if (observer.runStarted) {
            observer.runStarted(patcher.fullCheck.load());
        }
        // Nothing of the game folder is read before this run is its only updater.
        const FolderHold hold = holdGameFolder(patcher);
        if (hold.runGoesOn) {
            // A full check hashes every file, so it starts the record afresh.
            std::optional<std::filesystem::path> recordFile;
            if (environment.dataFolder) {
                recordFile = *environment.dataFolder / verifiedFilesName;
            }
            patcher.verifiedFiles.load(recordFile, environment.gameFolder,
                                       patcher.fullCheck.load());
            runPatcher(patcher);
        }
        if (observer.runFinished) {
            observer.runFinished(patcher.status.load(), patcher.statusMessage.get());
        }
    });
}

void tryAgain(Patcher& patcher) {
    patcher.restartPending.store(true, std::memory_order_release);
    answerReport(patcher, false);
    startPatcher(patcher, false);
}

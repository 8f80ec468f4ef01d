#include "patcher/patcher.hpp"

#include "patcher/patcher_run.hpp"

Patcher::Patcher(PatcherEnvironment environment) : environment(std::move(environment)) {}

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
    patcher.worker = std::thread([&patcher] { runPatcher(patcher); });
}

void tryAgain(Patcher& patcher) {
    patcher.restartPending.store(true, std::memory_order_release);
    answerReport(patcher, false);
    startPatcher(patcher, false);
}

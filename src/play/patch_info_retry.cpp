/*
 * Counts failures in a row and turns each into a due time; nothing is due until runFailed sets
 * one.
 */
#include "play/patch_info_retry.hpp"

#include <algorithm>
#include <utility>

PatchInfoRetry::PatchInfoRetry(RetryWaits waits) : waits_(std::move(waits)) {}

void PatchInfoRetry::runFailed(std::int64_t now) {
    if (waits_.empty()) {
        return;
    }
    // The index stops at the last wait: with 15, 30 and 60 s, the fourth failure waits 60 s again.
    const std::chrono::milliseconds wait = waits_[std::min(failures_, waits_.size() - 1)];
    dueAt_ = now + wait.count();
    ++failures_;
}

void PatchInfoRetry::runSucceeded() {
    failures_ = 0;
    dueAt_.reset();
}

void PatchInfoRetry::runStarted() {
    dueAt_.reset();
}

bool PatchInfoRetry::due(std::int64_t now) const {
    return dueAt_ && now >= *dueAt_;
}

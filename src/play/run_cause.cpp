/*
 * Keeps the latest run's failure and refusal texts behind a mutex, filled by recording callbacks
 * chained after the caller's observer callbacks, and gives one line that prefers the refusal. The
 * chained lambdas capture this, so the RunCause must outlive the observer that watching returns.
 */
#include "play/run_cause.hpp"

#include <utility>

namespace {

// Cut at a character boundary, with "..." to say so.
std::string shortened(const std::string& text) {
    if (text.size() <= causeLineMaxCharacters) {
        return text;
    }
    std::size_t end = causeLineMaxCharacters - 3;
    // Steps back over UTF-8 continuation bytes, so that the cut never splits a character; with the
    // three dots the line stays within causeLineMaxCharacters bytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end) + "...";
}

// Calls `first`, when there is one, then `then`.
template <typename Function, typename Then>
Function chained(Function first, Then then) {
    if (!first) {
        return Function(std::move(then));
    }
    // The caller's callback runs first, then the recording one, with the same arguments.
    return [first = std::move(first), then = std::move(then)](const auto&... arguments) {
        first(arguments...);
        then(arguments...);
    };
}

}  // namespace

RunObserver RunCause::watching(RunObserver observer) {
    // Each new run clears both texts, so a cause never outlives the run that set it.
    observer.runStarted = chained(std::move(observer.runStarted), [this](bool) {
        std::lock_guard lock(mutex_);
        failure_.clear();
        refusal_.clear();
    });
    observer.transferFinished =
        chained(std::move(observer.transferFinished), [this](const TransferReport& report) {
            // A completed transfer leaves failure_ alone, so an earlier file failure of the same
            // run stands until a later failure replaces it.
            if (!report.completed()) {
                std::lock_guard lock(mutex_);
                failure_ = describeTransfer(report);
            }
        });
    observer.fileFailed = chained(std::move(observer.fileFailed),
                                  [this](const std::string&, const std::string& cause) {
                                      std::lock_guard lock(mutex_);
                                      failure_ = cause;
                                  });
    observer.refused = chained(std::move(observer.refused), [this](const std::string& reason) {
        std::lock_guard lock(mutex_);
        refusal_ = "Refused: " + reason;
    });
    return observer;
}

std::string RunCause::line() const {
    std::lock_guard lock(mutex_);
    return shortened(refusal_.empty() ? failure_ : refusal_);
}

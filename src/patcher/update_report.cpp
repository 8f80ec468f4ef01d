#include "patcher/update_report.hpp"

#include <thread>

#include "patcher/patcher.hpp"
#include "util/text.hpp"

namespace {
constexpr int reportLimit = 3;
}

std::string composeReport(const std::vector<ChecksumEntry>& entries, std::string_view heading) {
    std::string text(heading);
    int named = 0;
    int failed = 0;
    for (const ChecksumEntry& entry : entries) {
        if (!entry.failed) {
            continue;
        }
        if (named < reportLimit) {
            text += '\n';
            text += validUtf8(entry.path);
            text += " (Error: ";
            text += entry.errorText;
            text += ')';
            ++named;
        }
        ++failed;
    }
    // Keeps the report the same height whatever the number of names.
    text.append(static_cast<std::size_t>(reportLimit - named), '\n');
    if (failed > named) {
        text += "\n\n... and ";
        text += std::to_string(failed - named);
        text += " more.";
    }
    return text;
}

bool reportAndAsk(Patcher& patcher, const std::vector<ChecksumEntry>& entries,
                  std::string_view heading) {
    if (patcher.restartPending.load(std::memory_order_acquire)) {
        return false;
    }
    patcher.reportText.set(composeReport(entries, heading));
    patcher.continueAnyway.store(false, std::memory_order_release);
    patcher.waitingForDecision.store(true, std::memory_order_release);
    for (;;) {
        std::this_thread::sleep_for(patcher.environment.reportPoll);
        if (!patcher.waitingForDecision.load(std::memory_order_acquire)) {
            break;
        }
        // The window is waiting for this run to end and will not answer.
        if (patcher.restartPending.load(std::memory_order_acquire)) {
            patcher.waitingForDecision.store(false, std::memory_order_release);
            return false;
        }
    }
    return patcher.continueAnyway.load(std::memory_order_acquire);
}

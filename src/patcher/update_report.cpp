#include "patcher/update_report.hpp"

#include <cstdio>
#include <iterator>
#include <thread>
#include <utility>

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

namespace {

// Publishes the report and waits for the answer; see reportAndAsk.
bool raiseAndWait(Patcher& patcher, std::string text) {
    if (patcher.restartPending.load(std::memory_order_acquire)) {
        return false;
    }
    patcher.reportText.set(std::move(text));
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

}  // namespace

bool reportAndAsk(Patcher& patcher, const std::vector<ChecksumEntry>& entries,
                  std::string_view heading) {
    return raiseAndWait(patcher, composeReport(entries, heading));
}

std::string sizeText(std::uint64_t bytes) {
    if (bytes < 1024) {
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    static constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string composeSpaceReport(const SpaceShortage& shortage) {
    return "There is not enough free space to update the game:\n\n" + sizeText(shortage.needed) +
           " needed, " + sizeText(shortage.free) + " free\non the drive of the game folder.\n" +
           "Free " + sizeText(shortage.needed - shortage.free) + " or more and try again.";
}

void reportSpaceShortage(Patcher& patcher, const SpaceShortage& shortage) {
    notify(patcher, "Not enough free space in " + patcher.environment.gameFolder.string() +
                        ": the download needs " + std::to_string(shortage.needed) + " bytes (" +
                        sizeText(shortage.needed) + "), " + std::to_string(shortage.free) +
                        " bytes (" + sizeText(shortage.free) + ") are free; nothing was written");
    raiseAndWait(patcher, composeSpaceReport(shortage));
}

/*
 * Builds the texts of the failure, free-space and unlisted-file reports and hands each to one
 * waiting routine, raiseAndWait. It publishes the text on the shared Patcher state and polls until
 * waitingForDecision is lowered or a restart is pending, then reads continueAnyway as the answer.
 * Every text names at most reportLimit paths and ends through endNames, so all reports have one
 * height.
 */
#include "patcher/update_report.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <thread>
#include <utility>

#include "patcher/patcher.hpp"
#include "util/text.hpp"

namespace {

constexpr std::size_t reportLimit = 3;

// Keeps a report the same height whatever the number of names: a line feed
// for each name short of three, then how many more there are.
void endNames(std::string& text, std::size_t named, std::size_t all) {
    // named never exceeds three, as both callers cap it: no names add three line feeds, one adds
    // two, three add none, and five failures end with "\n\n... and 2 more."
    text.append(reportLimit - named, '\n');
    if (all > named) {
        text += "\n\n... and ";
        text += std::to_string(all - named);
        text += " more.";
    }
}

}  // namespace

std::string composeReport(const std::vector<ChecksumEntry>& entries, std::string_view heading) {
    std::string text(heading);
    std::size_t named = 0;
    std::size_t failed = 0;
    for (const ChecksumEntry& entry : entries) {
        if (!entry.failed) {
            continue;
        }
        // Names only the first three failed entries in list order, but counts every failed one for
        // the "more" line.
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
    endNames(text, named, failed);
    return text;
}

namespace {

// Publishes the report, raises waitingForDecision and waits for the answer.
bool raiseAndWait(Patcher& patcher, std::string text, ReportQuestion question) {
    if (patcher.restartPending.load(std::memory_order_acquire)) {
        return false;
    }
    // The text, the question and a reset answer are stored before waitingForDecision is raised
    // with release order, so a reader that sees the raised flag also sees this report and not a
    // previous answer.
    patcher.reportText.set(std::move(text));
    patcher.reportQuestion.store(question, std::memory_order_release);
    patcher.continueAnyway.store(false, std::memory_order_release);
    patcher.waitingForDecision.store(true, std::memory_order_release);
    for (;;) {
        std::this_thread::sleep_for(patcher.environment.reportPoll);
        if (!patcher.waitingForDecision.load(std::memory_order_acquire)) {
            break;
        }
        // The window is waiting for this run to end and will not answer.
        if (patcher.restartPending.load(std::memory_order_acquire)) {
            // Lowering the flag here means it never stays raised for a run that has stopped
            // waiting.
            patcher.waitingForDecision.store(false, std::memory_order_release);
            return false;
        }
    }
    return patcher.continueAnyway.load(std::memory_order_acquire);
}

}  // namespace

bool reportAndAsk(Patcher& patcher, const std::vector<ChecksumEntry>& entries,
                  std::string_view heading) {
    return raiseAndWait(patcher, composeReport(entries, heading), ReportQuestion::ContinueWithout);
}

std::string sizeText(std::uint64_t bytes) {
    if (bytes < 1024) {
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    static constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    // Dividing once before the loop makes values start in KiB: 1536 bytes give "1.5 KiB" and
    // 3145728 give "3.0 MiB". The loop stops at EiB, the last unit, whatever the size.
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
    raiseAndWait(patcher, composeSpaceReport(shortage), ReportQuestion::ContinueWithout);
}

std::string composeUnlistedQuestion(const FolderScan& scan) {
    const std::size_t count = scan.unlisted.size();
    std::string text = "This folder holds " + std::to_string(count) +
                       (count == 1 ? " file (" : " files (") + sizeText(scan.unlistedBytes) +
                       ") that the community's game does not include.\nUpdating here deletes " +
                       (count == 1 ? "it:\n" : "them:\n");
    const std::size_t named = std::min(count, reportLimit);
    for (std::size_t index = 0; index < named; ++index) {
        text += '\n';
        text += validUtf8(scan.unlisted[index].relative);
    }
    endNames(text, named, count);
    return text;
}

bool askToDeleteUnlisted(Patcher& patcher, const FolderScan& scan) {
    // The counts are stored before the question is raised, so they are in place when the question
    // appears.
    patcher.unlistedFiles.store(scan.unlisted.size());
    patcher.unlistedBytes.store(scan.unlistedBytes);
    return raiseAndWait(patcher, composeUnlistedQuestion(scan), ReportQuestion::DeleteUnlisted);
}

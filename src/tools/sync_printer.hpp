#pragma once
// What `kestrel sync` prints while its run goes on: the run's messages as
// they change (a failure's on standard error), one line of progress, the
// diagnostics between them, and the report with its answer, given by
// --on-report or asked at the prompt. The question before deleting the
// unlisted files of a folder no run has adopted is answered by --adopt
// alone: without it the sync stops there, and says so in its own words
// instead of the window's. Reads the Patcher from the sync's own thread;
// answering the report is the only thing it changes.

#include <optional>
#include <string>

#include "patcher/patcher.hpp"
#include "tools/console.hpp"
#include "tools/sync_diagnostics.hpp"
#include "tools/sync_display.hpp"
#include "tools/sync_options.hpp"
#include "tools/terminal.hpp"

class SyncPrinter {
public:
    SyncPrinter(Console& console, const SyncOptions& options, SyncDiagnostics& diagnostics);

    // Prints what changed since the last call, and answers a raised report.
    void update(Patcher& patcher);
    // After the run: the bytes fetched, then its final message as the last
    // thing printed.
    void finish(Patcher& patcher);

private:
    void answerReport(Patcher& patcher);
    void answerUnlistedQuestion(Patcher& patcher);
    // The run's message as the sync prints it.
    std::string shown(const std::string& message) const;

    Console& console_;
    ReportMode mode_;
    bool adopt_;
    std::string keptLine_;  // said instead of the window's message when the files were kept
    SyncDiagnostics& diagnostics_;
    ProgressLine progress_;
    SpeedMeter speed_;
    std::optional<UpdateStatus> lastStatus_;
    std::string lastMessage_;
    std::string lastLine_;  // the last line printed, when it was a message
};

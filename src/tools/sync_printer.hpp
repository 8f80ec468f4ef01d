#pragma once
// What `kestrel sync` prints while its run goes on: the run's messages as
// they change (a failure's on standard error), one line of progress, the
// diagnostics between them, and the report with its answer, given by
// --on-report or asked at the prompt. Reads the Patcher from the sync's own
// thread; answering the report is the only thing it changes.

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
    SyncPrinter(Console& console, ReportMode mode, SyncDiagnostics& diagnostics);

    // Prints what changed since the last call, and answers a raised report.
    void update(Patcher& patcher);
    // After the run: the bytes fetched, then its final message as the last
    // thing printed.
    void finish(Patcher& patcher);

private:
    void answerReport(Patcher& patcher);

    Console& console_;
    ReportMode mode_;
    SyncDiagnostics& diagnostics_;
    ProgressLine progress_;
    SpeedMeter speed_;
    std::optional<UpdateStatus> lastStatus_;
    std::string lastMessage_;
    std::string lastLine_;  // the last line printed, when it was a message
};

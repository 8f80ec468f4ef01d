#pragma once
// What `kestrel sync` prints while its run goes on: the run's messages as
// they change (a failure's on standard error), one line of progress (redrawn
// in a terminal; elsewhere a plain line every plainInterval, one as each
// downloaded file is done and one that closes each phase), the
// diagnostics between them, and the report with its answer, given by
// --on-report or asked at the prompt. The question before deleting the unlisted
// files of a folder no run has adopted is answered by --adopt alone: without
// it the sync stops there, and says so in its own words instead of the
// window's. The run's outcome is printed once, as the last line of its
// stream. With --quiet only failures are printed, on standard error, and only
// once the run has failed: a run that finished prints nothing, whatever
// failed on its way (a missing links file, a server that the next one stood
// in for). Reads the Patcher from the sync's own thread; answering the report
// is the only thing it changes.

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "patcher/patcher.hpp"
#include "tools/console.hpp"
#include "tools/sync_diagnostics.hpp"
#include "tools/sync_display.hpp"
#include "tools/sync_options.hpp"
#include "tools/terminal.hpp"

class SyncPrinter {
public:
    SyncPrinter(Console& console, const SyncOptions& options, SyncDiagnostics& diagnostics,
                std::chrono::milliseconds plainInterval = std::chrono::seconds(2));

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
    // Prints an outcome held back: that of a pass the run went on from, or
    // the run's own. A failure goes where failures go, the run's to
    // standard error after what --quiet kept.
    enum class OutcomeOf { Pass, Run };
    void printOutcome(const std::string& message, OutcomeOf outcomeOf);
    bool quiet() const { return verbosity_ == SyncVerbosity::Quiet; }
    // Where lines about failures go: standard error, or with --quiet the
    // lines kept until the run's outcome is known.
    std::ostream& failureStream();
    // The progress line; not in a terminal only when due or `now`.
    void showProgress(const RunProgress& progress, bool now);

    Console& console_;
    ReportMode mode_;
    bool adopt_;
    SyncVerbosity verbosity_;
    std::string keptLine_;  // said instead of the window's message when the files were kept
    SyncDiagnostics& diagnostics_;
    ProgressLine progress_;
    RunProgressModel model_;
    std::chrono::milliseconds plainInterval_;
    std::optional<std::chrono::steady_clock::time_point> lastPlain_;
    std::uint64_t filesDone_ = 0;  // as last shown
    std::optional<UpdateStatus> lastStatus_;
    std::string lastMessage_;
    // An outcome the run reached, printed once the run goes on past it (a
    // pass that failed before the next server's) or when it ends.
    std::optional<std::string> heldOutcome_;
    std::ostringstream quietFailures_;
};

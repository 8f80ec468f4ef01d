#include "tools/sync_printer.hpp"

#include <chrono>
#include <sstream>
#include <string_view>

namespace {

// The player's choice at the prompt; end of input means stop.
bool askToContinue(Console& console) {
    for (;;) {
        console.out << "Continue anyway? [c]ontinue / [s]top: " << std::flush;
        std::string answer;
        if (!std::getline(console.in, answer)) {
            console.out << "stop\n";
            return false;
        }
        // A terminal echoes what was typed; a log gets it written out.
        if (!console.outputIsTerminal) {
            console.out << answer << '\n';
        }
        if (answer == "c" || answer == "continue" || answer == "y" || answer == "yes") {
            return true;
        }
        if (answer == "s" || answer == "stop" || answer == "n" || answer == "no") {
            return false;
        }
    }
}

// The outcome messages of a run (or of one server's pass) that went well.
bool isSuccessMessage(std::string_view message) {
    return message == filesUpdatedMessage || message == filesUpToDateMessage ||
           message == updaterDisabledMessage;
}

// The outcome messages of a run (or of one server's pass) that failed.
bool isFailureMessage(std::string_view message) {
    static constexpr std::string_view failures[] = {
        noInternetMessage,
        launcherNotUpdatedMessage,
        checksumListNotLoadedMessage,
        checksumListCorruptedMessage,
        filesNotCheckedMessage,
        nothingToUpdateButNotCheckedMessage,
        localIssuesMessage,
        downloadIssuesMessage,
        folderBusyMessage,
        unlistedFilesKeptMessage,
    };
    for (const std::string_view failure : failures) {
        if (message == failure) {
            return true;
        }
    }
    return false;
}

}  // namespace

SyncPrinter::SyncPrinter(Console& console, const SyncOptions& options, SyncDiagnostics& diagnostics,
                         std::chrono::milliseconds plainInterval)
    : console_(console),
      mode_(options.onReport),
      adopt_(options.adopt),
      verbosity_(options.verbosity),
      diagnostics_(diagnostics),
      // The plain lines' pace is the printer's own: it knows when a file is done.
      progress_(console.out, console.outputIsTerminal, std::chrono::milliseconds(0)),
      plainInterval_(plainInterval) {}

void SyncPrinter::update(Patcher& patcher) {
    // A line on standard error ends the progress line first, so that a
    // terminal shows both whole.
    if (diagnostics_.pending()) {
        progress_.finish();
        console_.out << std::flush;
        diagnostics_.printTo(failureStream());
    }
    const PatcherSnapshot snapshot = takeSnapshot(patcher);
    const auto now = std::chrono::steady_clock::now();
    const ProgressStep step = model_.update(
        snapshot, std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()));
    // The line that ends a phase counts all its files, before anything else.
    if (step.closed) {
        if (!quiet()) {
            showProgress(*step.closed, true);
        }
        progress_.finish();
    }
    if (snapshot.status != lastStatus_) {
        lastStatus_ = snapshot.status;
        progress_.finish();
    }
    if (snapshot.statusMessage != lastMessage_) {
        lastMessage_ = snapshot.statusMessage;
        if (heldOutcome_) {
            printOutcome(*heldOutcome_, OutcomeOf::Pass);
            heldOutcome_.reset();
        }
        if (isFailureMessage(lastMessage_) || isSuccessMessage(lastMessage_)) {
            heldOutcome_ = lastMessage_;
        } else if (!lastMessage_.empty() && !quiet()) {
            progress_.message(lastMessage_);
        }
    }
    if (step.shown && !quiet()) {
        const bool fileDone = step.shown->status == UpdateStatus::DownloadingFiles &&
                              step.shown->filesDone > filesDone_;
        showProgress(*step.shown, fileDone);
    }
    if (snapshot.waitingForDecision) {
        answerReport(patcher);
    }
}

void SyncPrinter::finish(Patcher& patcher) {
    update(patcher);
    progress_.finish();
    const std::uint64_t whole = patcher.fileBytesWhole.load();
    const std::uint64_t fetched = patcher.fileBytesFetched.load();
    if ((whole > 0 || fetched > 0) && !quiet()) {
        console_.out << "Fetched " << fetched << " bytes of game files; whole downloads of the "
                     << "updated files are " << whole << " bytes.\n";
    }
    // The outcome comes last, once; the message is the run's final one even
    // when the last sample missed a change.
    const std::string message = patcher.statusMessage.get();
    if (heldOutcome_ && *heldOutcome_ != message) {
        printOutcome(*heldOutcome_, OutcomeOf::Pass);
    }
    heldOutcome_.reset();
    printOutcome(message, OutcomeOf::Run);
    console_.out << std::flush;
    console_.err << std::flush;
}

void SyncPrinter::showProgress(const RunProgress& progress, bool now) {
    filesDone_ = progress.filesDone;
    if (console_.outputIsTerminal) {
        // One column short of the width, so the cursor never wraps.
        progress_.show(progressText(progress, terminalColumns() - 1));
        return;
    }
    const auto time = std::chrono::steady_clock::now();
    if (now || !lastPlain_ || time - *lastPlain_ >= plainInterval_) {
        progress_.show(progressText(progress));
        lastPlain_ = time;
    }
}

std::ostream& SyncPrinter::failureStream() {
    if (quiet()) {
        return quietFailures_;
    }
    return console_.err;
}

void SyncPrinter::printOutcome(const std::string& message, OutcomeOf outcomeOf) {
    if (isFailureMessage(message)) {
        progress_.finish();
        console_.out << std::flush;
        if (outcomeOf == OutcomeOf::Pass) {
            failureStream() << shown(message) << '\n' << std::flush;
            return;
        }
        console_.err << quietFailures_.str() << shown(message) << '\n' << std::flush;
        quietFailures_.str({});
    } else if (!quiet()) {
        progress_.message(shown(message));
    }
}

void SyncPrinter::answerReport(Patcher& patcher) {
    if (patcher.reportQuestion.load(std::memory_order_acquire) == ReportQuestion::DeleteUnlisted) {
        answerUnlistedQuestion(patcher);
        return;
    }
    progress_.finish();
    console_.out << std::flush;
    // The files that failed are what --quiet keeps, shown at once only when
    // the question is asked; how the sync answers is not kept.
    const bool asking = mode_ == ReportMode::Ask && console_.inputIsTerminal;
    (!quiet() ? console_.out
     : asking ? console_.err
              : quietFailures_)
        << '\n'
        << patcher.reportText.get() << "\n\n";
    std::ostringstream ignored;
    std::ostream& said = quiet() ? ignored : console_.out;
    bool continueAnyway = false;
    switch (mode_) {
        case ReportMode::Continue:
            said << "Continuing (--on-report continue).\n";
            continueAnyway = true;
            break;
        case ReportMode::Stop:
            said << "Stopping (--on-report stop).\n";
            break;
        case ReportMode::Ask:
            if (console_.inputIsTerminal) {
                continueAnyway = askToContinue(console_);
            } else {
                said << "Stopping: no terminal to ask (--on-report continue goes on).\n";
            }
            break;
    }
    console_.out << std::flush;
    console_.err << std::flush;
    ::answerReport(patcher, continueAnyway);
}

void SyncPrinter::answerUnlistedQuestion(Patcher& patcher) {
    progress_.finish();
    // Quiet: the outcome's own line says what was kept.
    if (!quiet()) {
        console_.out << '\n' << patcher.reportText.get() << "\n\n";
    }
    if (adopt_) {
        if (!quiet()) {
            console_.out << "Deleting them (--adopt).\n" << std::flush;
        }
    } else {
        const std::uint64_t files = patcher.unlistedFiles.load();
        keptLine_ = "Nothing was deleted: the game folder holds " + std::to_string(files) +
                    (files == 1 ? " file (" : " files (") +
                    std::to_string(patcher.unlistedBytes.load()) +
                    " bytes) that the checksum list does not name, and no run has completed there "
                    "yet. --adopt agrees to delete them.";
        if (!quiet()) {
            console_.out
                << "Stopping: the folder is not the community's yet (--adopt deletes them).\n"
                << std::flush;
        }
    }
    ::answerReport(patcher, adopt_);
}

std::string SyncPrinter::shown(const std::string& message) const {
    if (message == unlistedFilesKeptMessage && !keptLine_.empty()) {
        return keptLine_;
    }
    return message;
}

#include "tools/sync_printer.hpp"

#include <chrono>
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

SyncPrinter::SyncPrinter(Console& console, const SyncOptions& options, SyncDiagnostics& diagnostics)
    : console_(console),
      mode_(options.onReport),
      adopt_(options.adopt),
      diagnostics_(diagnostics),
      progress_(console.out, console.outputIsTerminal) {}

void SyncPrinter::update(Patcher& patcher) {
    // A line on standard error ends the progress line first, so that a
    // terminal shows both whole.
    if (diagnostics_.pending()) {
        progress_.finish();
        console_.out << std::flush;
        diagnostics_.printTo(console_.err);
    }
    const PatcherSnapshot snapshot = takeSnapshot(patcher);
    if (snapshot.status != lastStatus_) {
        lastStatus_ = snapshot.status;
        speed_.restart();
        progress_.finish();
    }
    if (snapshot.statusMessage != lastMessage_) {
        lastMessage_ = snapshot.statusMessage;
        if (isFailureMessage(lastMessage_)) {
            progress_.finish();
            console_.out << std::flush;
            lastLine_ = shown(lastMessage_);
            console_.err << lastLine_ << '\n' << std::flush;
        } else if (!lastMessage_.empty()) {
            progress_.message(lastMessage_);
            lastLine_ = lastMessage_;
        }
    }
    speed_.sample(snapshot.phaseBytes, std::chrono::steady_clock::now());
    // One column short of the width, so the cursor never wraps.
    const std::size_t width = console_.outputIsTerminal ? terminalColumns() - 1 : std::string::npos;
    if (auto line = progressText(snapshot, speed_.speed(), width)) {
        progress_.show(*line);
        lastLine_.clear();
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
    if (whole > 0 || fetched > 0) {
        console_.out << "Fetched " << fetched << " bytes of game files; whole downloads of the "
                     << "updated files are " << whole << " bytes.\n";
        // The outcome stays the last line, even when it was shown already.
        lastLine_.clear();
    }
    const std::string message = patcher.statusMessage.get();
    if (shown(message) != lastLine_) {
        (isFailureMessage(message) ? console_.err : console_.out) << shown(message) << '\n';
    }
    console_.out << std::flush;
    console_.err << std::flush;
}

void SyncPrinter::answerReport(Patcher& patcher) {
    if (patcher.reportQuestion.load(std::memory_order_acquire) == ReportQuestion::DeleteUnlisted) {
        answerUnlistedQuestion(patcher);
        return;
    }
    progress_.finish();
    console_.out << '\n' << patcher.reportText.get() << "\n\n";
    bool continueAnyway = false;
    switch (mode_) {
        case ReportMode::Continue:
            console_.out << "Continuing (--on-report continue).\n";
            continueAnyway = true;
            break;
        case ReportMode::Stop:
            console_.out << "Stopping (--on-report stop).\n";
            break;
        case ReportMode::Ask:
            if (console_.inputIsTerminal) {
                continueAnyway = askToContinue(console_);
            } else {
                console_.out << "Stopping: no terminal to ask (--on-report continue goes on).\n";
            }
            break;
    }
    console_.out << std::flush;
    ::answerReport(patcher, continueAnyway);
    lastLine_.clear();
}

void SyncPrinter::answerUnlistedQuestion(Patcher& patcher) {
    progress_.finish();
    console_.out << '\n' << patcher.reportText.get() << "\n\n";
    if (adopt_) {
        console_.out << "Deleting them (--adopt).\n" << std::flush;
    } else {
        const std::uint64_t files = patcher.unlistedFiles.load();
        keptLine_ = "Nothing was deleted: the game folder holds " + std::to_string(files) +
                    (files == 1 ? " file (" : " files (") +
                    std::to_string(patcher.unlistedBytes.load()) +
                    " bytes) that the checksum list does not name, and no run has completed there "
                    "yet. --adopt agrees to delete them.";
        console_.out << "Stopping: the folder is not the community's yet (--adopt deletes them).\n"
                     << std::flush;
    }
    ::answerReport(patcher, adopt_);
    lastLine_.clear();
}

std::string SyncPrinter::shown(const std::string& message) const {
    if (message == unlistedFilesKeptMessage && !keptLine_.empty()) {
        return keptLine_;
    }
    return message;
}

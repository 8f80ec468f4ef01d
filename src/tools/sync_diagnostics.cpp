/*
 * Gathers the lines a sync prints about its run. observer() returns callbacks for the patcher, and
 * each callback turns an event into a Failure or Information line. printTo later writes out and
 * empties what has queued. One mutex guards the queue and the set of failures already shown,
 * because callbacks and the printing side both reach them. Information lines are dropped in quiet
 * mode, but Failure lines are kept there too. Every callback holds this, so the object must
 * outlive each copy of the observer.
 */
#include "tools/sync_diagnostics.hpp"

RunObserver SyncDiagnostics::observer() {
    RunObserver observer;
    observer.transferFinished = [this](const TransferReport& report) { onTransfer(report); };
    observer.fileDeleted = [this](const std::string& relativePath, const std::error_code& error) {
        if (error) {
            add(Kind::Failure, "Could not delete " + relativePath + ": " + error.message());
        } else {
            add(Kind::Information, "Deleted " + relativePath);
        }
    };
    observer.refused = [this](const std::string& reason) {
        add(Kind::Failure, "Refused " + reason);
    };
    // Each notice is a trouble met on the way (an answer that is no patch
    // info file, too little room, a record that could not be kept).
    observer.notice = [this](const std::string& text) { add(Kind::Failure, text); };
    observer.deltaFellBack = [this](const std::string& listedPath, const std::string& cause) {
        add(Kind::Information, "Downloading " + listedPath +
                                   " whole: its update from the old version failed (" + cause +
                                   ")");
    };
    observer.folderBusy = [this](const std::filesystem::path& lockFile, BusyFolder choice) {
        const std::string folder = lockFile.parent_path().string();
        if (choice == BusyFolder::Wait) {
            add(Kind::Information, "Waiting: another program is updating " + folder +
                                       " (it holds " + lockFile.string() +
                                       "); the sync goes on when it is done");
        } else {
            add(Kind::Failure, "Another program is updating " + folder + " (it holds " +
                                   lockFile.string() + "); not waiting (--no-wait)");
        }
    };
    observer.folderNotLocked = [this](const std::string& cause) {
        add(Kind::Failure, "Going on without the game folder's lock: " + cause);
    };
    return observer;
}

bool SyncDiagnostics::pending() const {
    const std::lock_guard lock(mutex_);
    return !lines_.empty();
}

void SyncDiagnostics::printTo(std::ostream& err) {
    std::vector<std::string> lines;
    {
        const std::lock_guard lock(mutex_);
        // The lines are swapped out under the lock and written after it, so a slow stream never
        // holds up callbacks. Lines added meanwhile wait for the next call.
        lines.swap(lines_);
    }
    for (const std::string& line : lines) {
        err << line << '\n';
    }
    err << std::flush;
}

void SyncDiagnostics::add(Kind kind, std::string line) {
    if (kind == Kind::Information && verbosity_ == SyncVerbosity::Quiet) {
        return;
    }
    const std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
}

void SyncDiagnostics::onTransfer(const TransferReport& report) {
    if (report.completed()) {
        if (verbosity_ == SyncVerbosity::Verbose) {
            add(Kind::Information, "Fetched " + describeTransfer(report));
        }
        return;
    }
    // A file tried ten times on one dead server says so once.
    if (verbosity_ != SyncVerbosity::Verbose) {
        const std::lock_guard lock(mutex_);
        // Outside verbose mode, each pair of URL and cause is shown once: the same URL failing
        // again with the same cause is dropped, but a new cause is shown.
        if (!failuresShown_.emplace(report.url, report.cause).second) {
            return;
        }
    }
    add(Kind::Failure, "Could not fetch " + describeTransfer(report));
}

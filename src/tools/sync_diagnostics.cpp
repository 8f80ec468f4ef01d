#include "tools/sync_diagnostics.hpp"

RunObserver SyncDiagnostics::observer() {
    RunObserver observer;
    observer.transferFinished = [this](const TransferReport& report) { onTransfer(report); };
    observer.fileDeleted = [this](const std::string& relativePath, const std::error_code& error) {
        add(error ? "Could not delete " + relativePath + ": " + error.message()
                  : "Deleted " + relativePath);
    };
    observer.refused = [this](const std::string& reason) { add("Refused " + reason); };
    observer.notice = [this](const std::string& text) { add(text); };
    observer.deltaFellBack = [this](const std::string& listedPath, const std::string& cause) {
        add("Downloading " + listedPath + " whole: its update from the old version failed (" +
            cause + ")");
    };
    observer.folderBusy = [this](const std::filesystem::path& lockFile, BusyFolder choice) {
        const std::string folder = lockFile.parent_path().string();
        add(choice == BusyFolder::Wait
                ? "Waiting: another program is updating " + folder + " (it holds " +
                      lockFile.string() + "); the sync goes on when it is done"
                : "Another program is updating " + folder + " (it holds " + lockFile.string() +
                      "); not waiting (--no-wait)");
    };
    observer.folderNotLocked = [this](const std::string& cause) {
        add("Going on without the game folder's lock: " + cause);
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
        lines.swap(lines_);
    }
    for (const std::string& line : lines) {
        err << line << '\n';
    }
    err << std::flush;
}

void SyncDiagnostics::add(std::string line) {
    const std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
}

void SyncDiagnostics::onTransfer(const TransferReport& report) {
    if (report.completed()) {
        if (verbosity_ == SyncVerbosity::Verbose) {
            add("Fetched " + describeTransfer(report));
        }
        return;
    }
    // A file tried ten times on one dead server says so once.
    if (verbosity_ == SyncVerbosity::Normal) {
        const std::lock_guard lock(mutex_);
        if (!failuresShown_.emplace(report.url, report.cause).second) {
            return;
        }
    }
    add("Could not fetch " + describeTransfer(report));
}

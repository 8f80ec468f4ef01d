#include "tools/sync_diagnostics.hpp"

RunObserver SyncDiagnostics::observer() {
    RunObserver observer;
    observer.transferFinished = [this](const TransferReport& report) { onTransfer(report); };
    observer.fileDeleted = [this](const std::string& relativePath, const std::error_code& error) {
        add(error ? "Could not delete " + relativePath + ": " + error.message()
                  : "Deleted " + relativePath);
    };
    observer.refused = [this](const std::string& reason) { add("Refused " + reason); };
    observer.recordTrouble = [this](const std::string& text) { add(text); };
    observer.deltaFellBack = [this](const std::string& listedPath, const std::string& cause) {
        add("Downloading " + listedPath + " whole: its update from the old version failed (" +
            cause + ")");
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

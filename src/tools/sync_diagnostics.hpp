#pragma once
// What `kestrel sync` writes to standard error about a run besides its
// messages: each failed request with its address and cause (once per
// address and cause, however often the run tries again), each file deleted
// from the game folder, everything the release key refused and why, each
// large file whose update from its old version fell back to a whole download
// (and why), what changed the run's course (an answer that was not a patch
// info file, too little free space), that another program is updating the
// game folder, and with --verbose every request; with --quiet only what
// failed or was refused. The run's worker hands the
// events over as they happen; the sync command prints them from its own
// thread, between its progress lines. Formats nothing of the
// Patcher's own messages.

#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "patcher/patcher.hpp"

enum class SyncVerbosity { Quiet, Normal, Verbose };

class SyncDiagnostics {
public:
    explicit SyncDiagnostics(SyncVerbosity verbosity) : verbosity_(verbosity) {}

    // The observer to give the run; it must not outlive this object.
    RunObserver observer();

    // True when lines wait to be printed.
    bool pending() const;
    // Writes the waiting lines, one each, and forgets them.
    void printTo(std::ostream& err);

private:
    // Whether a line is about something that failed, the only kind --quiet
    // keeps.
    enum class Kind { Failure, Information };
    void add(Kind kind, std::string line);
    void onTransfer(const TransferReport& report);

    SyncVerbosity verbosity_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::set<std::pair<std::string, std::string>> failuresShown_;
};

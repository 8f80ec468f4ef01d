#pragma once
// One copy of the Patcher's fields as a reader on another thread sees them
// (the window's controller once per tick and its painting once per frame,
// `kestrel sync` once per sample),
// and the progress caption both of them show. Reading only: nothing here
// changes the Patcher.

#include <cstdint>
#include <string>
#include <string_view>

#include "patcher/patcher.hpp"

struct PatcherSnapshot {
    UpdateStatus status = UpdateStatus::Starting;
    std::string statusMessage;
    std::string launcherHeadline;
    std::string currentFile;
    std::uint64_t fileBytesDone = 0;
    std::uint64_t fileBytesTotal = 0;
    std::uint64_t filesDone = 0;
    std::uint64_t filesTotal = 0;
    std::uint64_t phaseBytes = 0;
    std::uint64_t phaseBytesToGo = 0;
    bool waitingForDecision = false;
    std::string reportText;  // read after waitingForDecision, so a raised report is whole
    ReportQuestion reportQuestion = ReportQuestion::ContinueWithout;
    bool fullCheck = false;
};

PatcherSnapshot takeSnapshot(const Patcher& patcher);

// The file name of a listed path; longer than 25 characters, its last 25
// characters (not bytes) after "...".
std::string shortFileName(std::string_view path);

// "Downloading: Launcher.exe" while the launcher is updated, "Checking: " or
// "Downloading: " and the short name of the current file while the files are
// checked or downloaded; empty for a status that shows no progress.
std::string progressCaption(UpdateStatus status, std::string_view currentFile);

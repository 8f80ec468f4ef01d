#pragma once
// What `kestrel sync` shows of a running Patcher: the line of progress during
// the check and the downloads (file name, its speed and share, "File N of
// M", the download's bytes, speed and time left). Pure formatting of what
// the run's progress model computed; sampling and printing are the sync
// command's.

#include <cstddef>
#include <string>

#include "patcher/run_progress.hpp"

// The progress line. Fields that would make the line longer than maxWidth
// are left off from the end, the label always stays, so that a terminal line
// never wraps.
std::string progressText(const RunProgress& progress, std::size_t maxWidth = std::string::npos);

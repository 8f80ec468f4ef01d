#pragma once
// The launcher's log in its data folder, for a player or an admin who wants
// to know why an update failed: each run's start, every request with its
// outcome (the address, the HTTP status or the cause of the failure), every
// file deleted from the game folder, each game file given up with its cause,
// everything a release key refused and why, what changed a run's course (an
// answer that was not a patch info file, too little free space, a download
// that did not verify), each run's final status, and the game starts the
// launcher adds. One line each, with the UTC time in front.
//
// Small and rotated: when a line would take launcher.log past `sizeLimit`
// (512 KiB by default, some thousands of requests), the file becomes
// launcher.log.1, replacing the older one, and a new launcher.log starts; so
// at most twice the limit is kept. A full check keeps both files.
//
// A log that cannot be written is skipped without a word: it never stops a
// run. Lines may come from any thread.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "patcher/patcher.hpp"

inline constexpr std::string_view runLogFileName = "launcher.log";
inline constexpr std::string_view olderRunLogFileName = "launcher.log.1";

class RunLog {
public:
    static constexpr std::uint64_t defaultSizeLimit = 512 * 1024;

    // Nothing is written when `folder` is empty.
    explicit RunLog(std::filesystem::path folder, std::uint64_t sizeLimit = defaultSizeLimit);
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Adds one line; line feeds and other control bytes in `text` become
    // blanks, so a line is always one entry.
    void write(std::string_view text);

    std::filesystem::path file() const;

private:
    bool openLocked();
    void rotateLocked();

    std::filesystem::path folder_;
    std::uint64_t sizeLimit_;
    std::mutex mutex_;
    std::FILE* stream_ = nullptr;
    std::uint64_t size_ = 0;
};

// The observer that writes a run's events to `log`, which must outlive the
// runs.
RunObserver runLogObserver(RunLog& log);

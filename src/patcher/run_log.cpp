/*
 * Appends timestamped one-line entries to launcher.log under a mutex, opening the file on the
 * first write and rotating it to launcher.log.1 when a line would take it past the size limit.
 * write is the only entry point: it builds the line before taking the lock, then calls openLocked
 * and, when needed, rotateLocked with the mutex held. runLogObserver turns each run event into one
 * write through lambdas that capture the log by reference.
 */
#include "patcher/run_log.hpp"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "patcher/release/signed_release.hpp"
#include "platform/open_file.hpp"
#include "platform/replace_file.hpp"

namespace {

// Each byte below 0x20, and DEL, becomes a blank, so a line feed or carriage return in a message
// or a path can never split an entry; bytes from 0x80 up pass unchanged, so UTF-8 text stays
// whole.
std::string oneLine(std::string_view text) {
    std::string line(text);
    for (char& character : line) {
        if (static_cast<unsigned char>(character) < 0x20 || character == 0x7F) {
            character = ' ';
        }
    }
    return line;
}

}  // namespace

RunLog::RunLog(std::filesystem::path folder, std::uint64_t sizeLimit)
    : folder_(std::move(folder)), sizeLimit_(sizeLimit) {}

RunLog::~RunLog() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
    }
}

std::filesystem::path RunLog::file() const {
    return folder_ / runLogFileName;
}

// The file opens in append mode and its present size becomes the starting count, so the limit also
// covers lines left by earlier runs; a size that cannot be read counts as 0. With an empty folder
// there is no log, and a failed open is tried again at the next write.
bool RunLog::openLocked() {
    if (stream_ != nullptr) {
        return true;
    }
    if (folder_.empty()) {
        return false;
    }
    stream_ = openFile(file(), "ab");
    if (stream_ == nullptr) {
        return false;
    }
    size_ = openFileSize(stream_).value_or(0);
    return true;
}

// The stream is closed first so that the file can be renamed. If launcher.log cannot replace
// launcher.log.1, it is deleted, and the next open starts an empty file.
void RunLog::rotateLocked() {
    std::fclose(stream_);
    stream_ = nullptr;
    std::error_code ignored;
    allowReplacing(folder_ / olderRunLogFileName);
    if (!replaceFile(file(), folder_ / olderRunLogFileName, ignored)) {
        // Never let the log grow without bound: start it again instead.
        std::filesystem::remove(file(), ignored);
    }
}

void RunLog::write(std::string_view text) {
    const std::string line =
        utcTimeText(std::chrono::system_clock::now()) + " " + oneLine(text) + "\n";
    const std::lock_guard lock(mutex_);
    if (!openLocked()) {
        return;
    }
    // size_ > 0 lets one line longer than the whole limit into an empty file instead of rotating
    // again and again: with 512 KiB, a 600 KiB line goes into a new log, and the next line rotates
    // it.
    if (size_ > 0 && size_ + line.size() > sizeLimit_) {
        rotateLocked();
        if (!openLocked()) {
            return;
        }
    }
    // Each line reaches the file at once: a launcher that is killed, or a
    // player who looks while it runs, sees everything so far.
    if (std::fwrite(line.data(), 1, line.size(), stream_) == line.size()) {
        size_ += line.size();
    }
    std::fflush(stream_);
}

// Each handler writes one line, and the final status is written as its number.
RunObserver runLogObserver(RunLog& log) {
    RunObserver observer;
    observer.runStarted = [&log](bool fullCheck) {
        log.write(fullCheck ? "Update run started (full check)" : "Update run started");
    };
    observer.transferFinished = [&log](const TransferReport& report) {
        log.write((report.completed() ? "Fetched " : "Could not fetch ") +
                  describeTransfer(report));
    };
    observer.fileDeleted = [&log](const std::string& relativePath, const std::error_code& error) {
        log.write(error ? "Could not delete " + relativePath + ": " + error.message()
                        : "Deleted " + relativePath + " (not in the checksum list)");
    };
    observer.fileFailed = [&log](const std::string& listedPath, const std::string& cause) {
        log.write("Gave up on " + listedPath + ": " + cause);
    };
    observer.refused = [&log](const std::string& reason) { log.write("Refused " + reason); };
    observer.notice = [&log](const std::string& text) { log.write(text); };
    observer.deltaFellBack = [&log](const std::string& listedPath, const std::string& cause) {
        log.write("Downloading " + listedPath + " whole: its update from the old version failed (" +
                  cause + ")");
    };
    observer.folderBusy = [&log](const std::filesystem::path& lockFile, BusyFolder choice) {
        log.write("Another program is updating the game folder (it holds " + lockFile.string() +
                  (choice == BusyFolder::Wait ? "); waiting for it" : "); not waiting"));
    };
    observer.folderNotLocked = [&log](const std::string& cause) {
        log.write("Going on without the game folder's lock: " + cause);
    };
    observer.runFinished = [&log](UpdateStatus status, const std::string& message) {
        log.write("Update run ended with status " + std::to_string(static_cast<int>(status)) +
                  ": " + message);
    };
    return observer;
}

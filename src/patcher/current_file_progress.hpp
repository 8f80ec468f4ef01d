#pragma once
// The file that the progress display names while several files are checked
// or downloaded at once: the one started last. Its name, size and bytes
// done reach currentFile, fileBytesTotal and fileBytesDone; the bytes of the
// others do not, so the bar never jumps between files. Any thread may call;
// with one file at a time the fields change exactly as they would directly.
// Whole in this header, like the Patcher's fields it writes: the check and
// the download use it without linking the run.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "patcher/patcher.hpp"
#include "util/text.hpp"

class CurrentFileProgress {
public:
    using Ticket = std::uint64_t;

    explicit CurrentFileProgress(Patcher& patcher) : patcher_(patcher) {}

    // A ticket whose file is never shown.
    static constexpr Ticket notShown = 0;

    // Shows the file with the listed path: bytes done first, then its size,
    // then its name.
    Ticket show(std::string_view listedPath, std::uint64_t total, std::uint64_t done) {
        // Made before taking the lock: threads would otherwise queue behind
        // each other's allocations.
        std::string name = validUtf8(listedPath);
        const std::lock_guard lock(mutex_);
        return showLocked(std::move(name), total, done);
    }

    // The same, unless another thread is showing its file at this moment:
    // then this one goes unnamed (notShown). Threads checking thousands of
    // small files would otherwise take turns at the display for files
    // nobody can read the names of; one thread alone always shows.
    Ticket showUnlessBusy(std::string_view listedPath, std::uint64_t total, std::uint64_t done) {
        const std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) {
            return notShown;
        }
        return showLocked(validUtf8(listedPath), total, done);
    }

    // Both change the display only while the ticket's file is still shown.
    void setDone(Ticket ticket, std::uint64_t done) {
        setWhileShown(ticket, patcher_.fileBytesDone, done);
    }
    void setTotal(Ticket ticket, std::uint64_t total) {
        setWhileShown(ticket, patcher_.fileBytesTotal, total);
    }

private:
    Ticket showLocked(std::string name, std::uint64_t total, std::uint64_t done) {
        patcher_.fileBytesDone.store(done);
        patcher_.fileBytesTotal.store(total);
        patcher_.currentFile.set(std::move(name));
        return shown_.fetch_add(1) + 1;
    }

    void setWhileShown(Ticket ticket, std::atomic<std::uint64_t>& field, std::uint64_t value) {
        // A file no longer shown needs no lock to learn it; and while the
        // lock is busy another file is being shown, which ends this one's turn.
        if (ticket == notShown || ticket != shown_.load()) {
            return;
        }
        const std::unique_lock lock(mutex_, std::try_to_lock);
        if (lock.owns_lock() && ticket == shown_) {
            field.store(value);
        }
    }

    Patcher& patcher_;
    std::mutex mutex_;
    std::atomic<Ticket> shown_{notShown};  // changed only under the mutex
};

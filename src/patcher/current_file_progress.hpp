#pragma once
// The file that the progress display names while several files are checked
// (CurrentFileProgress) or downloaded (FilesInFlight) at once.
//
// The check names the one started last. Its name, size and bytes
// done reach currentFile, fileBytesTotal and fileBytesDone; the bytes of the
// others do not, so the bar never jumps between files. Any thread may call;
// with one file at a time the fields change exactly as they would directly.
// Whole in this header, like the Patcher's fields it writes: the check and
// the download use it without linking the run.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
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

// The download's files from their start to the end of their transfer. The
// display names one of them while it is in flight, then the one with the
// most bytes to go; a file started later and finished sooner never holds
// the name after it ended. phaseBytesToGo gets the bytes of the files not
// started yet and the rest of those in flight. The download phase's own
// thread calls it; the Patcher's readers see the published fields only.
class FilesInFlight {
public:
    using Ticket = std::uint64_t;
    static constexpr Ticket none = 0;

    explicit FilesInFlight(Patcher& patcher) : patcher_(patcher) {}

    // The bytes of the files to download, none of them started yet.
    void expect(std::uint64_t bytes) {
        waiting_ = bytes;
        publish();
    }
    // A file of those expected starts: its bytes are counted in flight now.
    void leaveWaiting(std::uint64_t bytes) { waiting_ -= std::min(waiting_, bytes); }

    // A transfer of the file begins with `done` of its `total` bytes there.
    Ticket show(std::string_view listedPath, std::uint64_t total, std::uint64_t done) {
        const Ticket ticket = ++last_;
        files_[ticket] = File{validUtf8(listedPath), total, done};
        publish();
        return ticket;
    }
    void setDone(Ticket ticket, std::uint64_t done) {
        if (const auto file = files_.find(ticket); file != files_.end()) {
            file->second.done = done;
            publish();
        }
    }
    void setTotal(Ticket ticket, std::uint64_t total) {
        if (const auto file = files_.find(ticket); file != files_.end()) {
            file->second.total = total;
            publish();
        }
    }
    // Its transfer is over (the file is verified next, or waits for its
    // next attempt, which shows it again).
    void end(Ticket ticket) {
        if (files_.erase(ticket) > 0) {
            publish();
        }
    }

private:
    struct File {
        std::string name;
        std::uint64_t total = 0;
        std::uint64_t done = 0;
        std::uint64_t toGo() const { return total - std::min(done, total); }
    };

    void publish() {
        std::uint64_t toGo = waiting_;
        for (const auto& [ticket, file] : files_) {
            toGo += file.toGo();
        }
        auto named = files_.find(named_);
        if (named == files_.end()) {
            named = std::max_element(
                files_.begin(), files_.end(),
                [](const auto& a, const auto& b) { return a.second.toGo() < b.second.toGo(); });
        }
        patcher_.phaseBytesToGo.store(toGo);
        if (named == files_.end()) {
            return;  // the last file named stays, as it ended
        }
        const File& file = named->second;
        patcher_.fileBytesDone.store(file.done);
        patcher_.fileBytesTotal.store(file.total);
        if (named->first != named_) {
            named_ = named->first;
            patcher_.currentFile.set(file.name);
        }
    }

    Patcher& patcher_;
    std::map<Ticket, File> files_;
    Ticket last_ = none;
    Ticket named_ = none;  // may have ended
    std::uint64_t waiting_ = 0;
};

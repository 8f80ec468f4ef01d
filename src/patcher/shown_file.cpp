#include "patcher/shown_file.hpp"

#include <string>
#include <utility>

#include "patcher/patcher.hpp"
#include "util/text.hpp"

ShownFile::Ticket ShownFile::show(std::string_view listedPath, std::uint64_t total,
                                  std::uint64_t done) {
    // Made before taking the lock: threads would otherwise queue behind each
    // other's allocations.
    std::string name = validUtf8(listedPath);
    const std::lock_guard lock(mutex_);
    return showLocked(std::move(name), total, done);
}

ShownFile::Ticket ShownFile::showUnlessBusy(std::string_view listedPath, std::uint64_t total,
                                            std::uint64_t done) {
    const std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return notShown;
    }
    return showLocked(validUtf8(listedPath), total, done);
}

ShownFile::Ticket ShownFile::showLocked(std::string name, std::uint64_t total, std::uint64_t done) {
    patcher_.fileBytesDone.store(done);
    patcher_.fileBytesTotal.store(total);
    patcher_.currentFile.set(std::move(name));
    return shown_.fetch_add(1) + 1;
}

void ShownFile::setDone(Ticket ticket, std::uint64_t done) {
    // A file no longer shown needs no lock to learn it; and while the lock
    // is busy another file is being shown, which ends this one's turn.
    if (ticket == notShown || ticket != shown_.load()) {
        return;
    }
    const std::unique_lock lock(mutex_, std::try_to_lock);
    if (lock.owns_lock() && ticket == shown_) {
        patcher_.fileBytesDone.store(done);
    }
}

void ShownFile::setTotal(Ticket ticket, std::uint64_t total) {
    // A file no longer shown needs no lock to learn it; and while the lock
    // is busy another file is being shown, which ends this one's turn.
    if (ticket == notShown || ticket != shown_.load()) {
        return;
    }
    const std::unique_lock lock(mutex_, std::try_to_lock);
    if (lock.owns_lock() && ticket == shown_) {
        patcher_.fileBytesTotal.store(total);
    }
}

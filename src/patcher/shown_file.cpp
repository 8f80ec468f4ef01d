#include "patcher/shown_file.hpp"

#include <string>
#include <utility>

#include "patcher/patcher.hpp"
#include "util/text.hpp"

ShownFile::Ticket ShownFile::show(std::string_view listedPath, std::uint64_t total,
                                  std::uint64_t done) {
    // Made before taking the lock: threads checking thousands of small files
    // would otherwise queue behind each other's allocations.
    std::string name = validUtf8(listedPath);
    const std::lock_guard lock(mutex_);
    patcher_.fileBytesDone.store(done);
    patcher_.fileBytesTotal.store(total);
    patcher_.currentFile.set(std::move(name));
    return ++shown_;
}

void ShownFile::setDone(Ticket ticket, std::uint64_t done) {
    const std::lock_guard lock(mutex_);
    if (ticket == shown_) {
        patcher_.fileBytesDone.store(done);
    }
}

void ShownFile::setTotal(Ticket ticket, std::uint64_t total) {
    const std::lock_guard lock(mutex_);
    if (ticket == shown_) {
        patcher_.fileBytesTotal.store(total);
    }
}

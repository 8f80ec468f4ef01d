#pragma once
// The file that the progress display names while several files are checked
// or downloaded at once: the one started last. Its name, size and bytes
// done reach currentFile, fileBytesTotal and fileBytesDone; the bytes of the
// others do not, so the bar never jumps between files. Any thread may call;
// with one file at a time the fields change exactly as they would directly.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

struct Patcher;

class ShownFile {
public:
    using Ticket = std::uint64_t;

    explicit ShownFile(Patcher& patcher) : patcher_(patcher) {}

    // A ticket whose file is never shown.
    static constexpr Ticket notShown = 0;

    // Shows the file with the listed path: bytes done first, then its size,
    // then its name.
    Ticket show(std::string_view listedPath, std::uint64_t total, std::uint64_t done);

    // The same, unless another thread is showing its file at this moment:
    // then this one goes unnamed (notShown). Threads checking thousands of
    // small files would otherwise take turns at the display for files
    // nobody can read the names of; one thread alone always shows.
    Ticket showUnlessBusy(std::string_view listedPath, std::uint64_t total, std::uint64_t done);

    // Both change the display only while the ticket's file is still shown.
    void setDone(Ticket ticket, std::uint64_t done);
    void setTotal(Ticket ticket, std::uint64_t total);

private:
    Ticket showLocked(std::string name, std::uint64_t total, std::uint64_t done);

    Patcher& patcher_;
    std::mutex mutex_;
    std::atomic<Ticket> shown_{notShown};  // changed only under the mutex
};

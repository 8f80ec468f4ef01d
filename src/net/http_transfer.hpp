#pragma once
// HTTP GET of one URL through libcurl, into memory or into a file. A transfer
// succeeds only when it completed and the final response code is 200
// (redirects are followed); a file transfer that resumes a partial file also
// accepts the 206 that carries exactly the missing rest. A transfer that gets
// no new body byte for `stallLimit` is abandoned. Nothing is logged and
// nothing is retried. The connection cache that requests share is
// HttpSession (net/http_session.hpp); the two calls at the end of this
// header each make a session of their own, for callers that have none.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

struct TransferOptions {
    // Time without a new body byte (including before the first one) after
    // which the transfer is abandoned.
    std::chrono::milliseconds stallLimit{60'000};
    // A body held in memory larger than this fails the transfer.
    std::size_t maxBodyBytes{64u << 20};
    // Redirects followed before the transfer fails.
    long maxRedirects{30};
};

enum class DownloadResult {
    Completed,
    TargetOpenFailed,  // the file could not be opened for writing; no request was made
    TransferFailed,    // anything else (what is left at the path: see FileFailure)
    ResumeRefused,     // a resumed file got a 416 or another range than its rest: it was deleted
};

// What a failed file transfer does with the bytes it wrote.
enum class FileFailure {
    Remove,  // nothing is left at the path
    Keep,    // what arrived stays, for a range request later
};

// One file transfer. The body goes to `path`, whose missing folders are made.
struct FileTransfer {
    std::string url;
    std::filesystem::path path;
    // Bytes already at `path`. 0: the whole body is asked for and `path` is
    // written from its first byte. Otherwise only the rest is asked for (a
    // range request); the answer is appended only when it is a 206 whose
    // Content-Range runs from here to the end of `expectedSize` bytes, and a
    // 200 writes `path` again from its first byte.
    std::uint64_t resumeFrom = 0;
    std::uint64_t expectedSize = 0;
    FileFailure onFailure = FileFailure::Remove;
    // `currentBytes` receives the bytes of the file at `path` so far (the
    // resumed ones included); `totalBytes` is increased by every byte
    // received. Either may be null; both must outlive the transfer.
    std::atomic<std::uint64_t>* currentBytes = nullptr;
    std::atomic<std::uint64_t>* totalBytes = nullptr;
    // Called with each piece of the body once it is written to `path`, and
    // the offset in the file it was written at: `resumeFrom` for the first
    // piece of the rest, 0 for the first piece of a whole body (a 200 to a
    // range request starts the file again). A piece that could not be
    // written, or not flushed at the end, fails the transfer. Called on the
    // thread that moves the transfer; may be empty.
    std::function<void(std::uint64_t offset, std::span<const char> bytes)> onBodyWritten;
    TransferOptions options;
};

// Global libcurl initialisation; safe to call more than once and from any
// thread, and done by every session when nobody did it before.
void initHttpTransfer();

// Appends the body to `out`. On false `out` may hold part of a body or an
// error page; callers discard it.
bool downloadToString(const std::string& url, std::string& out,
                      const TransferOptions& options = {});

// Writes the whole body to `path`; whatever stood there is replaced, and
// deleted when the transfer fails.
DownloadResult downloadToFile(const std::string& url, const std::filesystem::path& path,
                              std::atomic<std::uint64_t>* currentBytes,
                              std::atomic<std::uint64_t>* totalBytes,
                              const TransferOptions& options = {});

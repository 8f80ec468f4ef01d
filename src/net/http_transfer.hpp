#pragma once
// HTTP GET of one URL through libcurl, into memory or into a file. A transfer
// succeeds only when it completed and the final response code is 200
// (redirects are followed); a file transfer that resumes a partial file also
// accepts the 206 that carries exactly the missing rest. A transfer is
// abandoned when it cannot connect within `connectLimit`, gets no byte of an
// answer within `firstByteLimit`, no new body byte for `stallLimit`, or
// averages less than `lowSpeedBytes` a second over `lowSpeedWindow`; a file
// body that would grow its file past `sizeLimit` is abandoned at that byte.
// Nothing is retried and nothing is logged here: a session hands a
// TransferReport of every request, with the cause of a failure in words, to
// whoever asked for them. The connection cache that requests share is
// HttpSession (net/http_session.hpp); the two calls at the end of this
// header each make a session of their own, for callers that have none.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

// Whether a cache between the player and the server (a proxy, a CDN) may
// answer with a copy it stored earlier.
enum class CachedCopy {
    Allowed,
    // The request says "Cache-Control: no-cache" and "Pragma: no-cache" (for
    // older caches): a cache asks the server before it answers. For files
    // the server replaces, and for a file whose cached copy proved stale.
    Refused,
};

// The defaults suit players 20 to 150 ms from the server on slow lines.
struct TransferOptions {
    // Time without a new body byte (including before the first one) after
    // which the transfer is abandoned.
    std::chrono::milliseconds stallLimit{60'000};
    // Name lookup, TCP and TLS handshakes together: a lost SYN is sent again
    // after 1, 3 and 7 s, and a lost lookup after 5 s, so 15 s leaves room
    // for a bad line while a dead address costs 15 s instead of minutes.
    std::chrono::milliseconds connectLimit{15'000};
    // From the start to the first byte of an answer (a header line counts):
    // the connect limit, then 15 s for a busy server or a CDN that fetches a
    // large file from its origin before it answers.
    std::chrono::milliseconds firstByteLimit{30'000};
    // A body averaging less than `lowSpeedBytes` a second for a whole
    // `lowSpeedWindow` is abandoned: at 1 KiB/s a 300 MB file would take
    // three days, while a 64 kbit/s line shared by four files still gives
    // each twice that. A minute rides out a congested or lossy spell. The
    // window is counted in whole seconds.
    long lowSpeedBytes{1024};
    std::chrono::seconds lowSpeedWindow{60};
    // A body held in memory larger than this fails the transfer.
    std::size_t maxBodyBytes{64u << 20};
    // Redirects followed before the transfer fails.
    long maxRedirects{30};
    CachedCopy cachedCopy = CachedCopy::Allowed;
};

enum class DownloadResult {
    Completed,
    TargetOpenFailed,  // the file could not be opened for writing; no request was made
    // The file refused the body's bytes (a full disk, a file system gone
    // read-only) after the request (what is left at the path: see FileFailure).
    WriteFailed,
    TransferFailed,  // anything else (what is left at the path: see FileFailure)
    ResumeRefused,   // a resumed file got a 416 or another range than its rest: it was deleted
    // The server could not be reached, or its answer did not come or stopped
    // coming within the limits (what is left at the path: see FileFailure).
    NoAnswer,
};

// What became of one request: the address, the final answer's status and,
// for a failure, its cause in words a person understands ("connection
// refused", "HTTP 404 Not Found", "certificate not trusted: ...").
struct TransferReport {
    std::string url;       // as asked for
    std::string finalUrl;  // where redirects led; empty when there was none
    DownloadResult result = DownloadResult::TransferFailed;
    long httpStatus = 0;      // of the final answer; 0 when none came
    std::uint64_t bytes = 0;  // body bytes received
    std::string cause;        // empty for a completed transfer

    bool completed() const { return result == DownloadResult::Completed; }
};

// Called on the thread that moves the transfers, once per finished request.
using TransferObserver = std::function<void(const TransferReport&)>;

// "URL: cause" for a failure, "URL: HTTP 200, 12 KiB" for a success; a
// redirect adds where it led. A user name and password in an address are
// shown as "***".
std::string describeTransfer(const TransferReport& report);

// Bytes first..last of a file, both included.
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;

    std::uint64_t length() const { return last - first + 1; }
    bool operator==(const ByteRange&) const = default;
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
    // A piece of a file of `expectedSize` bytes: only these bytes are asked
    // for, and written at `rangeOffset` of the file at `path`, which must
    // exist. Only a 206 of exactly this range is accepted; a 200 (the whole
    // file) or any other range fails the transfer as ResumeRefused, and the
    // file is left as it was but for the bytes written. `resumeFrom` and
    // `onFailure` are not used.
    std::optional<ByteRange> range;
    std::uint64_t rangeOffset = 0;
    // The file at `path` never grows past this many bytes: a body that would
    // take it further fails the transfer before that byte is written.
    std::optional<std::uint64_t> sizeLimit;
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

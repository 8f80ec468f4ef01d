#pragma once
// HTTP GET of one URL through libcurl, into memory or into a file, blocking
// the calling thread. A call succeeds only when the transfer completed and the
// final response code is 200 (redirects are followed). A transfer that gets
// no new body byte for `stallLimit` is abandoned. Nothing is logged, nothing
// is retried, and no connection outlives a call.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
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

// Global libcurl initialisation; safe to call more than once and from any
// thread, and done by the operations below when nobody did it before.
void initHttpTransfer();

// Appends the body to `out`. On false `out` may hold part of a body or an
// error page; callers discard it.
bool downloadToString(const std::string& url, std::string& out,
                      const TransferOptions& options = {});

enum class DownloadResult {
    Completed,
    TargetOpenFailed,  // the file could not be opened for writing; no request was made
    TransferFailed,    // anything else; nothing is left at the path
};

// Writes the body to `path`, creating missing folders. `currentBytes` receives
// the bytes received in this transfer, `totalBytes` is increased by every new
// byte; either may be null. Whatever stood at `path` is replaced, and deleted
// when the transfer fails.
DownloadResult downloadToFile(const std::string& url, const std::filesystem::path& path,
                              std::atomic<std::uint64_t>* currentBytes,
                              std::atomic<std::uint64_t>* totalBytes,
                              const TransferOptions& options = {});

#include "net/http_transfer.hpp"

#include "platform/open_file.hpp"
#include "util/file_system.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;

constexpr long receiveBufferBytes = 256 * 1024;

// Handed to the progress function: who to tell about new bytes and when the
// last one came.
struct TransferProgress {
    std::atomic<std::uint64_t>* currentBytes = nullptr;
    std::atomic<std::uint64_t>* totalBytes = nullptr;
    std::uint64_t lastReceivedBytes = 0;
    Clock::time_point lastChange = Clock::now();
    std::chrono::milliseconds stallLimit{};
};

struct MemorySink {
    std::string* out = nullptr;
    std::size_t maxBytes = 0;
};

int stallWatchdog(void* data, curl_off_t /*expected*/, curl_off_t received, curl_off_t,
                  curl_off_t) {
    auto& progress = *static_cast<TransferProgress*>(data);
    const auto receivedBytes = static_cast<std::uint64_t>(received < 0 ? 0 : received);
    const auto now = Clock::now();
    // Modular on purpose: when a redirect restarts the count, the total drops
    // back by what the abandoned body had added.
    const std::uint64_t increase = receivedBytes - progress.lastReceivedBytes;
    if (receivedBytes != progress.lastReceivedBytes) {
        progress.lastChange = now;
    }
    if (now - progress.lastChange > progress.stallLimit) {
        return 1;
    }
    progress.lastReceivedBytes = receivedBytes;
    if (progress.currentBytes != nullptr) {
        progress.currentBytes->store(receivedBytes, std::memory_order_relaxed);
    }
    if (progress.totalBytes != nullptr && increase != 0) {
        progress.totalBytes->fetch_add(increase, std::memory_order_relaxed);
    }
    return 0;
}

std::size_t appendToString(char* data, std::size_t size, std::size_t count, void* sink) {
    auto& memory = *static_cast<MemorySink*>(sink);
    const std::size_t bytes = size * count;
    // Returning less than was given makes libcurl stop with a write error.
    if (bytes > memory.maxBytes || memory.out->size() > memory.maxBytes - bytes) {
        return 0;
    }
    memory.out->append(data, bytes);
    return bytes;
}

std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

using WriteFunction = std::size_t (*)(char*, std::size_t, std::size_t, void*);

void setTransferOptions(CURL* handle, const std::string& url, WriteFunction sink, void* sinkData,
                        TransferProgress& progress, const TransferOptions& options) {
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, options.maxRedirects);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, sink);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, sinkData);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, stallWatchdog);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &progress);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    // Transfers run on worker threads; name resolution must not use signals.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Larger reads from the socket: a tenth of the system calls of the
    // default for the large files of a game.
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, receiveBufferBytes);
}

bool performAndCheck(CURL* handle) {
    const CURLcode result = curl_easy_perform(handle);
    long responseCode = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &responseCode);
    return result == CURLE_OK && responseCode == 200;
}

struct HandleCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Handle = std::unique_ptr<CURL, HandleCleanup>;

Handle newHandle() {
    initHttpTransfer();
    return Handle(curl_easy_init());
}

void createParentFolders(const std::filesystem::path& path) {
    // Only the folders before the last '/'; a failure shows up when the file
    // is opened.
    if (path.has_parent_path()) {
        createDirectories(path);
    }
}

}  // namespace

void initHttpTransfer() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

bool downloadToString(const std::string& url, std::string& out, const TransferOptions& options) {
    Handle handle = newHandle();
    if (!handle) {
        return false;
    }
    TransferProgress progress;
    progress.stallLimit = options.stallLimit;
    MemorySink sink{&out, options.maxBodyBytes};
    setTransferOptions(handle.get(), url, appendToString, &sink, progress, options);
    return performAndCheck(handle.get());
}

DownloadResult downloadToFile(const std::string& url, const std::filesystem::path& path,
                              std::atomic<std::uint64_t>* currentBytes,
                              std::atomic<std::uint64_t>* totalBytes,
                              const TransferOptions& options) {
    Handle handle = newHandle();
    if (!handle) {
        return DownloadResult::TransferFailed;
    }
    createParentFolders(path);
    std::FILE* file = openFile(path, "wb");
    if (file == nullptr) {
        return DownloadResult::TargetOpenFailed;
    }
    TransferProgress progress;
    progress.currentBytes = currentBytes;
    progress.totalBytes = totalBytes;
    progress.stallLimit = options.stallLimit;
    setTransferOptions(handle.get(), url, writeToFile, file, progress, options);
    const bool transferred = performAndCheck(handle.get());
    // The last buffered bytes reach the disk at close; a failure there is a
    // lost download too.
    const bool closed = std::fclose(file) == 0;
    if (transferred && closed) {
        return DownloadResult::Completed;
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return DownloadResult::TransferFailed;
}

#include "net/http_transfer.hpp"

#include <curl/curl.h>

#include <mutex>

#include "net/http_session.hpp"

void initHttpTransfer() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

bool downloadToString(const std::string& url, std::string& out, const TransferOptions& options) {
    HttpSession session;
    return session.downloadToString(url, out, options);
}

DownloadResult downloadToFile(const std::string& url, const std::filesystem::path& path,
                              std::atomic<std::uint64_t>* currentBytes,
                              std::atomic<std::uint64_t>* totalBytes,
                              const TransferOptions& options) {
    HttpSession session;
    FileTransfer transfer;
    transfer.url = url;
    transfer.path = path;
    transfer.currentBytes = currentBytes;
    transfer.totalBytes = totalBytes;
    transfer.options = options;
    return session.downloadToFile(std::move(transfer));
}

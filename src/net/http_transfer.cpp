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

std::string describeTransfer(const TransferReport& report) {
    std::string text = report.url;
    if (!report.finalUrl.empty()) {
        text += " (redirected to " + report.finalUrl + ")";
    }
    if (!report.completed()) {
        return text + ": " + report.cause;
    }
    return text + ": HTTP " + std::to_string(report.httpStatus) + ", " +
           std::to_string(report.bytes) + " bytes";
}

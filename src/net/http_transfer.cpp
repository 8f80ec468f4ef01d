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

namespace {

// A password in an address ("https://user:secret@host/") never reaches a
// log or a terminal.
std::string withoutCredentials(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) {
        return url;
    }
    const auto hostStart = scheme + 3;
    const auto hostEnd = url.find_first_of("/?#", hostStart);
    const auto at = url.rfind('@', hostEnd == std::string::npos ? url.size() - 1 : hostEnd - 1);
    if (at == std::string::npos || at < hostStart) {
        return url;
    }
    return url.substr(0, hostStart) + "***@" + url.substr(at + 1);
}

}  // namespace

std::string describeTransfer(const TransferReport& report) {
    std::string text = withoutCredentials(report.url);
    if (!report.finalUrl.empty()) {
        text += " (redirected to " + withoutCredentials(report.finalUrl) + ")";
    }
    if (!report.completed()) {
        return text + ": " + report.cause;
    }
    return text + ": HTTP " + std::to_string(report.httpStatus) + ", " +
           std::to_string(report.bytes) + " bytes";
}

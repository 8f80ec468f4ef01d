#include "net/transfer_cause.hpp"

#include <system_error>

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    return text;
}

std::string withDetail(std::string cause, std::string_view detail) {
    detail = trimmed(detail);
    if (!detail.empty()) {
        cause += " (";
        cause += detail;
        cause += ")";
    }
    return cause;
}

// The socket layer's code for a refused connection: WSAECONNREFUSED where
// libcurl reports Windows socket errors, which not every C++ library maps to
// the portable condition.
constexpr long windowsSocketConnectionRefused = 10061;

bool isConnectionRefused(long osError) {
    if (osError == 0) {
        return false;
    }
    return osError == windowsSocketConnectionRefused ||
           std::system_category().default_error_condition(static_cast<int>(osError)) ==
               std::errc::connection_refused;
}

}  // namespace

std::string curlFailureCause(CURLcode code, long osError, std::string_view detail, bool connected) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return "host not found";
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "proxy not found";
        case CURLE_COULDNT_CONNECT:
            return isConnectionRefused(osError) ? "connection refused"
                                                : withDetail("could not connect", detail);
        case CURLE_OPERATION_TIMEDOUT:
            return withDetail(
                connected ? "timed out: the answer came too slowly" : "timed out: no connection",
                detail);
        case CURLE_PEER_FAILED_VERIFICATION:
            return withDetail("certificate not trusted", detail);
        case CURLE_SSL_CACERT_BADFILE:
            return withDetail("the trusted certificates could not be read", detail);
        case CURLE_SSL_CONNECT_ERROR:
            return withDetail("secure connection failed", detail);
        case CURLE_GOT_NOTHING:
            return "the server closed the connection without an answer";
        case CURLE_PARTIAL_FILE:
            return "the connection ended before the whole answer came";
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return withDetail("the connection broke", detail);
        case CURLE_TOO_MANY_REDIRECTS:
            return "too many redirects";
        case CURLE_UNSUPPORTED_PROTOCOL:
            return withDetail("not an address this launcher can fetch", detail);
        case CURLE_URL_MALFORMAT:
            return withDetail("malformed address", detail);
        case CURLE_BAD_CONTENT_ENCODING:
            return withDetail("the answer's compression could not be read", detail);
        default:
            return withDetail(curl_easy_strerror(code), detail);
    }
}

std::string durationText(std::chrono::milliseconds duration) {
    const auto count = duration.count();
    if (count < 1000 || count % 1000 != 0) {
        return std::to_string(count) + " ms";
    }
    if (count % 60'000 == 0) {
        return std::to_string(count / 60'000) + " min";
    }
    return std::to_string(count / 1000) + " s";
}

/*
 * Decides whether a command-line address is well formed by letting libcurl's URL parser take it
 * whole and then asking it for the host. A parse failure or an empty host yields a sentence that
 * names the address.
 */
#include "tools/server_address.hpp"

#include <curl/curl.h>

#include <memory>

namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
    void operator()(char* part) const { curl_free(part); }
};

}  // namespace

std::optional<std::string> malformedAddressReason(std::string_view address) {
    const std::string text(address);
    const std::unique_ptr<CURLU, UrlFree> url(curl_url());
    bool wellFormed = url && curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    if (wellFormed) {
        char* host = nullptr;
        wellFormed = curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK;
        const std::unique_ptr<char, UrlFree> owned(host);
        wellFormed = wellFormed && host != nullptr && *host != '\0';
    }
    if (wellFormed) {
        return std::nullopt;
    }
    std::string reason = "the update server '" + text + "' is not a well-formed address";
    if (text.find("://[") == std::string::npos && text.find("::") != std::string::npos) {
        reason += " (an IPv6 host goes in brackets, as in http://[::1]:8787)";
    }
    return reason;
}

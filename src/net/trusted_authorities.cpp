#include "net/trusted_authorities.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <string_view>

namespace {

std::string valueOf(const std::function<const char*(const char*)>& variable, const char* name) {
    const char* value = variable(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Schannel verifies against the Windows certificate store, which is where a
// Windows admin adds an authority.
bool backendUsesSystemStore() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info == nullptr || info->ssl_version == nullptr) {
        return false;
    }
    return std::string_view(info->ssl_version).find("Schannel") != std::string_view::npos;
}

}  // namespace

TrustedAuthorities trustedAuthoritiesFrom(const std::function<const char*(const char*)>& variable) {
    TrustedAuthorities authorities;
    authorities.file = valueOf(variable, "CURL_CA_BUNDLE");
    if (authorities.file.empty()) {
        authorities.file = valueOf(variable, "SSL_CERT_FILE");
    }
    authorities.folder = valueOf(variable, "SSL_CERT_DIR");
    return authorities;
}

TrustedAuthorities trustedAuthoritiesOfProcess() {
    if (backendUsesSystemStore()) {
        return {};
    }
    return trustedAuthoritiesFrom([](const char* name) { return std::getenv(name); });
}

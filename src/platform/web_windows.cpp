#include <windows.h>

#include <shellapi.h>

#include <cctype>
#include <string_view>

#include "platform/process.hpp"
#include "platform/web.hpp"
#include "platform/windows_text.hpp"

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t index = 0; index < prefix.size(); ++index) {
        if (std::tolower(static_cast<unsigned char>(text[index])) != prefix[index]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isOpenableWebAddress(const std::string& url) {
    const bool web =
        startsWithIgnoringCase(url, "http://") || startsWithIgnoringCase(url, "https://");
    if (!web) {
        return false;
    }
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

bool openWebAddress(const std::string& url, const std::filesystem::path& opener) {
    if (!isOpenableWebAddress(url)) {
        return false;
    }
    if (!opener.empty()) {
        return runProgram(opener, {url});
    }
    const std::optional<std::wstring> wideUrl = wideFromUtf8(url);
    if (!wideUrl) {
        return false;
    }
    // The shell hands an http(s) address to the default browser; only such
    // addresses get here, so no local file or other handler can be opened.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wideUrl->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

// Which addresses may reach the browser: the same rule on every system.

#include "platform/web.hpp"

#include <cctype>
#include <string_view>

namespace {

// Lowers each byte of text through std::tolower and compares it with prefix as given, so prefix
// must already be lower case. Text shorter than the prefix never matches.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t index = 0; index < prefix.size(); ++index) {
        // The cast keeps bytes above 0x7F from reaching tolower as negative values.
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

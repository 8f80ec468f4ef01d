/*
 * Reads and sets environment variables through the C runtime's wide-character functions,
 * converting names and values between UTF-8 and UTF-16. A name that fails conversion reads as
 * unset and is never set.
 */
#include <cstdlib>

#include "platform/windows_text.hpp"
#include "support/environment.hpp"

std::optional<std::string> environmentValue(const std::string& name) {
    const std::optional<std::wstring> wideName = wideFromUtf8(name);
    const wchar_t* value = wideName ? _wgetenv(wideName->c_str()) : nullptr;
    return value ? std::optional<std::string>(utf8FromWide(value)) : std::nullopt;
}

// The C runtime removes a variable that is given an empty value.
void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
    const std::optional<std::wstring> wideName = wideFromUtf8(name);
    // None is passed as an empty value, and so removes the variable.
    const std::optional<std::wstring> wideValue = wideFromUtf8(value.value_or(""));
    if (wideName && wideValue) {
        _wputenv_s(wideName->c_str(), wideValue->c_str());
    }
}

#include <windows.h>

#include <shellapi.h>

#include "platform/process.hpp"
#include "platform/web.hpp"
#include "platform/windows_text.hpp"

WebOpening openWebAddress(const std::string& url, const std::filesystem::path& opener) {
    if (!isOpenableWebAddress(url)) {
        return WebOpening::NotAWebAddress;
    }
    if (!opener.empty()) {
        return runProgram(opener, {url}) ? WebOpening::Opened : WebOpening::StartFailed;
    }
    const std::optional<std::wstring> wideUrl = wideFromUtf8(url);
    if (!wideUrl) {
        return WebOpening::NotAWebAddress;
    }
    // The shell hands an http(s) address to the default browser; only such
    // addresses get here, so no local file or other handler can be opened.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wideUrl->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32 ? WebOpening::Opened : WebOpening::StartFailed;
}

WebOpening openOwnFile(const std::filesystem::path& file, const std::filesystem::path& opener) {
    if (!opener.empty()) {
        return runProgram(opener, {file.string()}) ? WebOpening::Opened : WebOpening::StartFailed;
    }
    // The shell opens the file with the program its kind is given (a text
    // editor for the log).
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32 ? WebOpening::Opened : WebOpening::StartFailed;
}

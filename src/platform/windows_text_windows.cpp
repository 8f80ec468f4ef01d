/*
 * Converts between UTF-8 and UTF-16 with MultiByteToWideChar and WideCharToMultiByte. Each is
 * called twice: first with no buffer to learn the length, then to fill a string of exactly that
 * size. windowsCommandLine puts the program in quotes, then adds each argument through
 * appendQuotedArgument, and refuses the line when it reaches the limit.
 */
#include <windows.h>

#include "platform/windows_text.hpp"

std::optional<std::wstring> wideFromUtf8(std::string_view text) {
    // Handled first because the conversion calls fail on an empty input, which would otherwise
    // turn a valid empty text into nothing.
    if (text.empty()) {
        return std::wstring();
    }
    // A NUL would become a wide NUL that ends the name early at the system, so it is refused.
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const int size = static_cast<int>(text.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    // MB_ERR_INVALID_CHARS makes the call fail and return 0 on any invalid UTF-8 sequence, instead
    // of substituting a character.
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::string utf8FromWide(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // Without WC_ERR_INVALID_CHARS, a lone surrogate is written as U+FFFD rather than failing the
    // call.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

namespace {

void appendQuotedArgument(std::wstring& line, std::wstring_view argument) {
    // An argument with no blank, tab, newline, vertical tab or quote goes out unquoted. An empty
    // one is quoted, so it still arrives as an empty argument.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        // Backslashes are only counted here; how many to write depends on what follows them.
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Backslashes before a quote are doubled, and the quote escaped.
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            // Backslashes not followed by a quote are taken literally by the splitter, so they are
            // written once. Example: a\"b gives 1 backslash before the quote, so 3 are written and
            // the result is "a\\\"b".
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    // Backslashes before the closing quote are doubled so it stays a quote.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

constexpr std::size_t commandLineLimit = 32'767;

}  // namespace

std::optional<std::wstring> windowsCommandLine(std::wstring_view program,
                                               const std::vector<std::wstring>& arguments) {
    if (program.empty() || program.find(L'"') != std::wstring_view::npos) {
        return std::nullopt;
    }
    std::wstring line = L"\"";
    line += program;
    line += L'"';
    for (const std::wstring& argument : arguments) {
        if (argument.find(L'\0') != std::wstring::npos) {
            return std::nullopt;
        }
        line += L' ';
        appendQuotedArgument(line, argument);
    }
    // The system's limit counts the terminating NUL, hence >=: a line of exactly 32,767 characters
    // is refused.
    if (line.size() >= commandLineLimit) {
        return std::nullopt;
    }
    return line;
}

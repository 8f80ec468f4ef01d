// A child program for the Windows platform tests.
//   process_helper args <file>   writes the arguments it was given (after its
//                                own name and the mode) and its current folder
//                                to <file>, one per line, as UTF-8
//   process_helper sleep <ms>    waits, so that a test can end it by name
//   process_helper kill-own-name <file>
//                                ends every process of its own image name,
//                                then writes "survived" and the result to <file>
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/process.hpp"

namespace {

std::string utf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count < 3) {
        std::fputs("usage: process_helper args <file> ... | sleep <ms>\n", stderr);
        return 2;
    }
    const std::wstring mode = arguments[1];
    if (mode == L"sleep") {
        Sleep(static_cast<DWORD>(std::wcstoul(arguments[2], nullptr, 10)));
        return 0;
    }
    std::string text;
    if (mode == L"kill-own-name") {
        const bool ended = killProcessesByName(executablePath().filename().string());
        text = std::string("survived ") + (ended ? "true" : "false") + "\n";
    } else if (mode != L"args") {
        return 2;
    }
    if (mode == L"args") {
        for (int index = 3; index < count; ++index) {
            text += utf8(arguments[index]) + "\n";
        }
        wchar_t folder[MAX_PATH * 4];
        GetCurrentDirectoryW(MAX_PATH * 4, folder);
        text += "folder=" + utf8(folder) + "\n";
    }
    // Written beside, then moved in place, so that the test never reads half.
    const std::wstring target = arguments[2];
    const std::wstring partial = target + L".partial";
    FILE* file = _wfopen(partial.c_str(), L"wb");
    if (file == nullptr) {
        return 3;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}

#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <memory>
#include <system_error>

#include "platform/open_file.hpp"
#include "platform/process.hpp"
#include "platform/windows_text.hpp"

namespace fs = std::filesystem;

fs::path executablePath() {
    // The name is cut, not refused, when the buffer is too small: grow until
    // it fits.
    std::wstring buffer(260, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return fs::path(buffer);
        }
        buffer.resize(buffer.size() + 260);
    }
}

fs::path executableFolder() {
    const std::wstring path = executablePath().native();
    const std::size_t separator = path.find_last_of(L"/\\");
    return fs::path(separator == std::wstring::npos ? path : path.substr(0, separator));
}

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace

bool runProgram(const fs::path& program, const std::vector<std::string>& arguments,
                const fs::path& workingFolder) {
    if (program.empty()) {
        return false;
    }
    // Resolved against our own current folder, as the system would not look
    // in the child's working folder or search PATH for it.
    std::error_code absoluteError;
    const fs::path absoluteProgram = fs::absolute(program, absoluteError);
    if (absoluteError) {
        return false;
    }
    std::vector<std::wstring> wideArguments;
    wideArguments.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        std::optional<std::wstring> wide = wideFromUtf8(argument);
        if (!wide) {
            return false;
        }
        wideArguments.push_back(std::move(*wide));
    }
    std::optional<std::wstring> commandLine =
        windowsCommandLine(absoluteProgram.native(), wideArguments);
    if (!commandLine) {
        return false;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    // The program is named on its own, so the command line can never pick
    // another one; no handle of ours is inherited.
    const BOOL created =
        CreateProcessW(absoluteProgram.c_str(), commandLine->data(), nullptr, nullptr, FALSE,
                       CREATE_UNICODE_ENVIRONMENT, nullptr,
                       workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &started);
    if (!created) {
        return false;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

namespace {

// The user of a process's token, as a copy; empty when it cannot be read.
std::vector<unsigned char> tokenUserOf(HANDLE process) {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken)) {
        return {};
    }
    OwnedHandle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(rawToken, TokenUser, nullptr, 0, &size);
    if (size == 0) {
        return {};
    }
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(rawToken, TokenUser, buffer.data(), size, &size)) {
        return {};
    }
    return buffer;
}

bool sameUser(const std::vector<unsigned char>& first, const std::vector<unsigned char>& second) {
    if (first.empty() || second.empty()) {
        return false;
    }
    const auto* a = reinterpret_cast<const TOKEN_USER*>(first.data());
    const auto* b = reinterpret_cast<const TOKEN_USER*>(second.data());
    return EqualSid(a->User.Sid, b->User.Sid) != FALSE;
}

}  // namespace

bool killProcessesByName(std::string_view executableName) {
    if (executableName.empty()) {
        return false;
    }
    const std::optional<std::wstring> wanted = wideFromUtf8(executableName);
    if (!wanted) {
        return false;
    }
    OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::vector<unsigned char> ourUser = tokenUserOf(GetCurrentProcess());
    const DWORD self = GetCurrentProcessId();
    bool allEnded = true;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        // Image names compare without regard to case, as the system does.
        if (entry.th32ProcessID == self ||
            CompareStringOrdinal(entry.szExeFile, -1, wanted->c_str(), -1, TRUE) != CSTR_EQUAL) {
            continue;
        }
        OwnedHandle process(OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                                        FALSE, entry.th32ProcessID));
        if (process == nullptr) {
            // Gone meanwhile, or another user's process that we may not touch.
            continue;
        }
        if (!sameUser(ourUser, tokenUserOf(process.get()))) {
            continue;
        }
        if (!TerminateProcess(process.get(), 1)) {
            allEnded = false;
        }
    }
    return allEnded;
}

bool programIsRunning(const fs::path& program) {
    // A running executable is locked against writing; a file that cannot be
    // opened at all counts as running too, as it always did.
    std::FILE* file = openFile(program, "a+");
    if (file == nullptr) {
        return true;
    }
    std::fclose(file);
    return false;
}

bool needsWindowsRunner(const fs::path&) {
    return false;
}

bool makeOwnerExecutable(const fs::path& file) {
    // Windows runs any file as a program; there is no bit to add.
    std::error_code error;
    return fs::is_regular_file(file, error);
}

fs::path findProgramOnPath(std::string_view name) {
    if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos) {
        return {};
    }
    const std::optional<std::wstring> wideName = wideFromUtf8(name);
    const wchar_t* searchPath = _wgetenv(L"PATH");
    if (!wideName || searchPath == nullptr) {
        return {};
    }
    std::wstring_view folders = searchPath;
    while (!folders.empty()) {
        const std::size_t separator = folders.find(L';');
        const std::wstring_view folder = folders.substr(0, separator);
        folders = separator == std::wstring_view::npos ? std::wstring_view()
                                                       : folders.substr(separator + 1);
        // An empty entry is the current folder; a launcher never means that.
        if (folder.empty()) {
            continue;
        }
        for (const wchar_t* extension : {L"", L".exe", L".com"}) {
            fs::path candidate = fs::path(folder) / (*wideName + extension);
            std::error_code error;
            if (fs::is_regular_file(candidate, error)) {
                return candidate;
            }
        }
    }
    return {};
}

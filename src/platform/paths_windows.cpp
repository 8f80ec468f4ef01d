/*
 * Picks the per-user data folder on Windows: LOCALAPPDATA, then the shell's known Local AppData
 * folder, then the temporary folder.
 */
#include <windows.h>

#include <shlobj.h>

#include <cstdlib>

#include "platform/paths.hpp"

namespace fs = std::filesystem;

namespace {

fs::path localAppDataFromShell() {
    PWSTR folder = nullptr;
    fs::path result;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder) == S_OK) {
        result = fs::path(folder);
    }
    // The shell's buffer is freed whether or not the call succeeded; freeing a null pointer does
    // nothing.
    CoTaskMemFree(folder);
    return result;
}

}  // namespace

fs::path dataFolder() {
    // Read as UTF-16: a user name such as "Łukasz" must survive unchanged.
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local != nullptr && local[0] != L'\0') {
        return fs::path(local) / "DayZ";
    }
    if (fs::path shell = localAppDataFromShell(); !shell.empty()) {
        return shell / "DayZ";
    }
    std::error_code error;
    return fs::temp_directory_path(error) / "DayZ";
}

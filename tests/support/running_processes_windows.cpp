/*
 * Counts the processes in a system snapshot whose image name equals the given file name, compared
 * without regard to case. Returns -1 when the name cannot be converted or no snapshot can be
 * taken.
 */
#include <windows.h>

#include <tlhelp32.h>

#include "platform/windows_text.hpp"
#include "support/running_processes.hpp"

int runningProcessesNamed(const std::string& fileName) {
    const std::optional<std::wstring> name = wideFromUtf8(fileName);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (!name || snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int count = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, name->c_str()) == 0) {
            ++count;
        }
    }
    CloseHandle(snapshot);
    return count;
}

/*
 * Splits the process's UTF-16 command line into arguments and converts each one to UTF-8, ignoring
 * argc and argv.
 */
#include <windows.h>

#include <shellapi.h>

#include "platform/windows_text.hpp"
#include "support/program_arguments.hpp"

std::vector<std::string> programArguments(int, char**) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    // A failed split gives an empty list.
    for (int index = 0; arguments != nullptr && index < count; ++index) {
        result.push_back(utf8FromWide(arguments[index]));
    }
    LocalFree(arguments);
    return result;
}

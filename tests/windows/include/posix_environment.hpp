#pragma once
// setenv and unsetenv, which some shared tests call, over the Windows C
// runtime's _putenv_s (where an empty value removes the variable). Given to
// every test of the Windows build ahead of its own includes.

#include <cstdlib>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (overwrite == 0 && std::getenv(name) != nullptr) {
        return 0;
    }
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) {
    return _putenv_s(name, "") == 0 ? 0 : -1;
}

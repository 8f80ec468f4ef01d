/*
 * Picks the per-user data folder on POSIX from environment variables, else below the home folder,
 * else below the temporary folder.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/paths.hpp"

namespace fs = std::filesystem;

namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both give an empty string, which the callers treat as
    // unset.
    return value == nullptr ? std::string() : std::string(value);
}

fs::path homeFolder() {
    std::string home = environmentValue("HOME");
    if (!home.empty()) {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return fs::temp_directory_path();
}

}  // namespace

fs::path dataFolder() {
    if (std::string local = environmentValue("LOCALAPPDATA"); !local.empty()) {
        return fs::path(local) / "DayZ";
    }
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (fs::path xdg = environmentValue("XDG_DATA_HOME"); xdg.is_absolute()) {
        return xdg / "DayZ";
    }
    return homeFolder() / ".local" / "share" / "DayZ";
}

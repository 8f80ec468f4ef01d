/*
 * Decides whether a folder is Steam's install of an application by walking the libraries of the
 * given Steam roots. steamLibraries gathers each root and the absolute paths its
 * libraryfolders.vdf lists. For each library, installFolderName reads
 * appmanifest_<application>.acf for appstate/installdir, and isSteamInstall compares
 * steamapps/common/<name> with the folder by file identity. steamRootFolders supplies the roots,
 * keeping only candidates under HOME and XDG_DATA_HOME that hold a steamapps folder. Files that
 * are missing, unreadable or malformed are passed over rather than reported.
 */
#include "play/steam_library.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "play/steam_key_values.hpp"

namespace fs = std::filesystem;

namespace {

std::optional<std::vector<SteamKeyValue>> readKeyValues(const fs::path& file) {
    // Binary mode hands the parser the bytes exactly as stored.
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(stream),
                           std::istreambuf_iterator<char>()};
    return parseSteamKeyValues(text);
}

bool isNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The listed library folders: "libraryfolders" { "1" { "path" "..." } } as
// Steam writes it now, "libraryfolders" { "1" "..." } as it did before.
std::vector<fs::path> listedLibraries(const std::vector<SteamKeyValue>& values) {
    std::vector<fs::path> libraries;
    for (const SteamKeyValue& value : values) {
        const std::vector<std::string>& keys = value.keys;
        // The parser lowers keys, so any case of LibraryFolders matches; only numbered entries
        // name libraries.
        if (keys.size() < 2 || keys[0] != "libraryfolders" || !isNumber(keys[1])) {
            continue;
        }
        const bool current = keys.size() == 3 && keys[2] == "path";
        const bool older = keys.size() == 2;
        // A relative path is dropped, since it would depend on the launcher's working folder.
        if ((current || older) && fs::path(value.value).is_absolute()) {
            libraries.emplace_back(value.value);
        }
    }
    return libraries;
}

std::optional<fs::path> installFolderName(const fs::path& manifest) {
    const std::optional<std::vector<SteamKeyValue>> values = readKeyValues(manifest);
    if (!values) {
        return std::nullopt;
    }
    for (const SteamKeyValue& value : *values) {
        // The first appstate/installdir entry decides; any later one is never looked at.
        if (value.keys != std::vector<std::string>{"appstate", "installdir"}) {
            continue;
        }
        const fs::path name = value.value;
        // One folder of steamapps/common, never a way out of it.
        if (value.value.empty() || name.has_root_path() || name != name.filename() || name == "." ||
            name == "..") {
            return std::nullopt;
        }
        return name;
    }
    return std::nullopt;
}

// Each Steam folder is a library of its own besides those it lists.
std::vector<fs::path> steamLibraries(const std::vector<fs::path>& steamRoots) {
    std::vector<fs::path> libraries;
    for (const fs::path& root : steamRoots) {
        // A root may turn up twice, once through a link and once by its own path; that only
        // repeats a check.
        libraries.push_back(root);
        if (const auto values = readKeyValues(root / "steamapps" / "libraryfolders.vdf")) {
            const std::vector<fs::path> listed = listedLibraries(*values);
            libraries.insert(libraries.end(), listed.begin(), listed.end());
        }
    }
    return libraries;
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::vector<fs::path> steamRootFolders() {
    const fs::path home = environmentValue("HOME");
    // An empty or relative HOME gives no roots at all.
    if (!home.is_absolute()) {
        return {};
    }
    std::vector<fs::path> candidates{home / ".steam" / "steam", home / ".steam" / "root"};
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (const fs::path data = environmentValue("XDG_DATA_HOME"); data.is_absolute()) {
        candidates.push_back(data / "Steam");
    }
    candidates.push_back(home / ".local" / "share" / "Steam");
    candidates.push_back(home / ".var" / "app" / "com.valvesoftware.Steam" / "data" / "Steam");
    candidates.push_back(home / "snap" / "steam" / "common" / ".local" / "share" / "Steam");

    std::vector<fs::path> roots;
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        // The error_code form makes a candidate that cannot be examined count as absent instead of
        // throwing.
        if (fs::is_directory(candidate / "steamapps", error)) {
            roots.push_back(candidate);
        }
    }
    return roots;
}

bool isSteamInstall(const fs::path& folder, std::string_view application,
                    const std::vector<fs::path>& steamRoots) {
    const std::string manifestName = "appmanifest_" + std::string(application) + ".acf";
    for (const fs::path& library : steamLibraries(steamRoots)) {
        const fs::path steamapps = library / "steamapps";
        const std::optional<fs::path> name = installFolderName(steamapps / manifestName);
        std::error_code error;
        // With an error_code, equivalent yields false when either path does not exist, so a
        // manifest naming an absent folder is no match.
        if (name && fs::equivalent(steamapps / "common" / *name, folder, error)) {
            return true;
        }
    }
    return false;
}

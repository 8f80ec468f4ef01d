/*
 * Builds the ordered list of local Discord socket paths from environment values read through an
 * injected lookup. nonEmpty makes an empty variable count as unset, and addEndpoints appends the
 * ten numbered names for one folder.
 */
#include "presence/ipc_endpoint.hpp"

#include <cstdlib>

namespace {

constexpr int endpointsPerFolder = 10;

std::optional<std::string> nonEmpty(const EnvironmentLookup& environment, const std::string& name) {
    std::optional<std::string> value = environment(name);
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

void addEndpoints(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out) {
    for (int number = 0; number < endpointsPerFolder; ++number) {
        out.push_back(folder / ("discord-ipc-" + std::to_string(number)));
    }
}

}  // namespace

std::optional<std::string> processEnvironment(const std::string& name) {
    if (const char* value = std::getenv(name.c_str())) {
        return std::string(value);
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> discordEndpointCandidates(const EnvironmentLookup& environment) {
    const std::optional<std::string> runtimeFolder = nonEmpty(environment, "XDG_RUNTIME_DIR");

    std::filesystem::path folder = "/tmp";
    // The first non-empty variable wins; when none is set, /tmp is used.
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        if (std::optional<std::string> value = nonEmpty(environment, name)) {
            folder = *value;
            break;
        }
    }

    std::vector<std::filesystem::path> candidates;
    addEndpoints(folder, candidates);
    // Example: XDG_RUNTIME_DIR=/run/user/1000 gives thirty paths: its own ten first, then ten
    // under app/com.discordapp.Discord and ten under snap.discord. When it is unset, there are
    // only ten.
    if (runtimeFolder) {
        // Sandboxed Discord packages listen inside their own runtime folders.
        const std::filesystem::path runtime = *runtimeFolder;
        addEndpoints(runtime / "app" / "com.discordapp.Discord", candidates);
        addEndpoints(runtime / "snap.discord", candidates);
    }
    return candidates;
}

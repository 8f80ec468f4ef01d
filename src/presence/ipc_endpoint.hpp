#pragma once
// Where the local Discord client listens: the socket paths to try, in order.
// Only computes paths; it neither touches the file system nor connects.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Reads one environment variable; nothing when it is not set. Passed in so
// that callers (and tests running side by side) need not change the process
// environment.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The real process environment.
std::optional<std::string> processEnvironment(const std::string& name);

// discord-ipc-0..9 in the first non-empty of XDG_RUNTIME_DIR, TMPDIR, TMP,
// TEMP (else /tmp), then, when XDG_RUNTIME_DIR is set, the same ten names in
// the Flatpak and the Snap folders below it.
std::vector<std::filesystem::path> discordEndpointCandidates(const EnvironmentLookup& environment);

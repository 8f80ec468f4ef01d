#pragma once
// The patch info file of a built-in server: the published launcher's digest
// and size and the update server list. Reads three keys of the top-level
// section and nothing else; a missing key is an empty value, not an error.

#include <optional>
#include <string>

class HttpSession;
struct Patcher;

struct PatchInfo {
    std::string launcherDigest;  // "launcher_md5"
    std::string updateServers;   // "update_servers", ';'-separated
};

// Sets status 3 and its message, fetches serverRoot + "/latest.txt" and parses
// it. On success fileBytesTotal holds "launcher_size" (0 when not a number,
// negative or beyond 64 signed bits)
// and currentFile "Launcher.exe". None when the file could not be fetched or
// parsed; the Patcher's size and file are then left as they were.
std::optional<PatchInfo> readPatchInfo(Patcher& patcher, HttpSession& session,
                                       const std::string& serverRoot);

#pragma once
// The names of an update tree as servers publish it: what the engine fetches
// and what `kestrel publish` writes. Each is appended to a base address that
// has no trailing slash, so each begins with '/' and has none at its end.

#include <string_view>

struct UpdateTree {
    static constexpr std::string_view gameRoot = "/dayz";
    static constexpr std::string_view linksFile = "/news.txt";
    static constexpr std::string_view patchInfoFile = "/latest.txt";
    // The detached signature of the patch info file's exact bytes.
    static constexpr std::string_view patchInfoSignatureFile = "/latest.txt.sig";
    static constexpr std::string_view checksumsFile = "/checksums.txt";
    static constexpr std::string_view remoteFilesFolder = "/DZKestrelmor";
    static constexpr std::string_view publishedLauncherFile = "/Launcher.exe";
    // Block maps of large game files, each named by its file's digest.
    static constexpr std::string_view blockMapsFolder = "/blockmaps";
};

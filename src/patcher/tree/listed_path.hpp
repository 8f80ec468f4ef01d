#pragma once
// Where a path of the checksum list lives: on disk below the game folder and
// on the update server below its remote files folder. The list writes paths
// with backslashes; here they become '/' for both. Decides nothing about the
// content and touches no file except in pathCrossesLink, which only looks.

#include <filesystem>
#include <string>
#include <string_view>

// A listed path that could name something outside the game folder or that no
// file name can hold: absolute, with a drive letter, with an empty, "." or
// ".." component, with a control byte, leading into the folder of partial
// downloads, or with a component that Windows cannot hold as a file name
// (see windowsNameProblem). Such an entry is never joined to the game folder,
// on any system, so that one list means the same everywhere.
bool isUnsafeListedPath(std::string_view listedPath);

enum class WindowsNameProblem {
    None,
    // CON, PRN, AUX, NUL, COM1-COM9 or LPT1-LPT9 in any case, alone or before
    // a dot ("aux.pbo"): Windows opens the device instead of a file.
    DeviceName,
    // One of < > : " | ? *, which Windows refuses in names.
    ForbiddenCharacter,
    // Windows drops a final dot or blank, so the file would get another name.
    EndsWithDotOrBlank,
};

// What keeps Windows from holding one component of a path (no separators) as
// the name of a file or folder. "." and ".." are not judged here.
WindowsNameProblem windowsNameProblem(std::string_view component);

// The listed path with its separators turned into '/', as the scan of the
// game folder spells the same file relative to it.
std::string localRelativePath(std::string_view listedPath);

// gameFolder joined with the listed path. Only for safe paths.
std::filesystem::path localPathOf(const std::filesystem::path& gameFolder,
                                  std::string_view listedPath);

// serverRoot + "/DZKestrelmor/" + the listed path with '/' separators and
// every byte that may not stand in a URL path percent-encoded (a blank is
// "%20", '%' is "%25", bytes beyond ASCII are encoded).
std::string remoteUrlOf(std::string_view serverRoot, std::string_view listedPath);

// True when a component of relativePath below gameFolder, the last one
// included, is a symbolic link. Links are never followed by the engine.
bool pathCrossesLink(const std::filesystem::path& gameFolder, const std::string& relativePath);

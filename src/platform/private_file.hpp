#pragma once
// Writes a new file that only its owner may read: a secret such as the
// private key of `kestrel keygen`. The file is created by this call or not at
// all (an existing file or link at the path is never overwritten nor
// followed), with owner-only permissions from its first byte on POSIX
// (0600). On Windows the file takes its folder's access rules, as every
// file of a user's profile does; nothing more is set there.

#include <filesystem>
#include <string_view>
#include <system_error>

// False, with the reason in `error`, when the file could not be made or
// written whole; a file made but not written whole is removed again.
bool writeNewPrivateFile(const std::filesystem::path& path, std::string_view content,
                         std::error_code& error);

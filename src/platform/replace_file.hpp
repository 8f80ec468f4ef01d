#pragma once
// Puts a finished file in the place of another in one step: whoever opens
// the target afterwards finds either its old content or the new one, never
// a mix, and a process killed meanwhile leaves one of the two. A file at the
// target is replaced (Windows refuses that to a plain rename); a folder is
// not. Both paths must be on one volume. Nothing else: no copy, no retry.

#include <filesystem>
#include <system_error>

// False, with the reason in `error`, when the source is still where it was.
bool replaceFile(const std::filesystem::path& source, const std::filesystem::path& target,
                 std::error_code& error);

// Clears what would stop the file at `path` from being written or replaced
// although its folder allows it: on Windows its read-only attribute. Nothing
// on POSIX, where a file's own permissions do not stop a rename over it.
// Nothing happens when no file is there.
void allowReplacing(const std::filesystem::path& path);

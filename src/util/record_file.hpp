#pragma once
// Writes a small record file of the data folder whole and in place: the new
// bytes go to a temporary name beside it, created by this call alone (never
// an existing file, never through a symbolic link), are put on the disk,
// then renamed over the record (a file or a link there is replaced itself,
// its target untouched), and the folder's entry is put on the disk before
// the call returns. A power cut at any moment leaves the old record or the
// new one. Nothing else: no reading, no retry after a failed rename.

#include <filesystem>
#include <string_view>
#include <system_error>

// False, with the reason in `error`, when the record is still what it was
// (no temporary file is left behind then).
bool writeRecordFile(const std::filesystem::path& path, std::string_view content,
                     std::error_code& error);

// Whether a file can be made in `folder`: one is made and removed again.
// False with the reason in `error`.
bool canWriteIn(const std::filesystem::path& folder, std::error_code& error);

#pragma once
// Puts on the disk what was written, so that a power cut after the call
// finds it: a file's bytes before it replaces another one, and a folder's
// entries (a file made, renamed or removed in it) before a run reports
// success. Each call waits for the disk, so a caller that finishes many
// files flushes them in one pass at the end rather than after every write.
// Nothing else: no write, no rename, no retry.

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

// False, with the reason in `error`, when the file could not be opened or
// its bytes could not be put on the disk.
bool flushFile(const std::filesystem::path& path, std::error_code& error);

// False, with the reason in `error`, when the folder's entries could not be
// put on the disk. On Windows, whose renames here are written through
// already, there is nothing more to do and it is always true.
bool flushFolder(const std::filesystem::path& folder, std::error_code& error);

// The bytes of every file and the entries of every folder named, all on one
// volume, in one wait: on POSIX one flush of that whole volume, which costs
// about what one file's flush costs (a flush per file costs a disk wait
// each); on Windows each file's buffers. True for an empty list.
bool flushTogether(const std::vector<std::filesystem::path>& paths, std::error_code& error);

// Starts putting on the disk what was written to the open file so far, and
// returns without waiting: a later flush of the file then finds little left
// to write. Buffered bytes are handed to the system first: false when they
// could not be (a full disk), which loses them as a failed write does.
// Windows writes behind on its own; there it only hands them over.
bool startWriteBack(std::FILE* file);

#pragma once
// Makes the game folder match the checksum list: once removeUnlistedFiles
// has deleted what the list does not name, checkFiles marks each listed file
// good, to be updated, or not checked. It downloads nothing and follows no
// symbolic link.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "patcher/check/folder_scan.hpp"
#include "patcher/tree/checksum_list.hpp"

struct Patcher;

// Files at or above this size are not read by a normal check while the
// record of verified files shows them untouched.
inline constexpr std::uint64_t digestLimit = 5'242'880;

// Reason of an entry whose listed path could leave the game folder or names
// a file that Windows cannot hold.
inline constexpr const char* unsafePathReason = "unsafe path";

// Reason of an entry whose path names the same file as another listed path
// where the file system ignores letter case.
inline constexpr const char* caseClashReason = "another listed name differs only in letter case";

struct CheckCounts {
    std::int32_t notChecked = 0;
    std::int32_t toUpdate = 0;
};

// Per entry: absent, a folder or a link -> needs an update; a socket, pipe or
// device -> removed unopened, and needs an update; cannot be opened, an
// unsafe path, or (where case is ignored) a path that another entry spells
// in other case -> failed and not checked; other size -> needs an
// update; then other digest -> needs an update; otherwise good. A file of
// digestLimit bytes or more is not read in a normal check when the record of
// verified files has it with its present size and time: the recorded digest
// decides. Large files hashed good are recorded (and the record written once
// the check is over), those found wrong forgotten; filesDone grows as each
// good file is done.
// Entries are started in list order on up to `checkThreads` threads of the
// environment, so several files are hashed at once; the marks are the same
// whatever the number of threads. The progress names an entry started last
// (with several threads, one that another thread was not naming meanwhile).
// `scan` is what removeUnlistedFiles learnt of the same entries: the files it
// found are opened straight away, and the marks are the same without it.
CheckCounts checkFiles(Patcher& patcher, const std::filesystem::path& gameFolder,
                       std::vector<ChecksumEntry>& entries, const FolderScan& scan);

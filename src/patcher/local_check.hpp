#pragma once
// Makes the game folder match the checksum list: removeUnlistedFiles deletes
// what the list does not name, checkFiles marks each listed file good, to be
// updated, or not checked. Neither downloads anything nor follows a symbolic
// link, and the running launcher executable is never deleted.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "patcher/checksum_list.hpp"

struct Patcher;

// Files at or above this size are not read by a normal check while the
// record of verified files shows them untouched.
inline constexpr std::uint64_t digestLimit = 5'242'880;

// Threads that hash at once in the check, when the machine has the cores.
inline constexpr std::size_t maxCheckThreads = 4;

// Reason of an entry whose listed path could leave the game folder or names
// a file that Windows cannot hold.
inline constexpr const char* unsafePathReason = "unsafe path";

// Reason of an entry whose path names the same file as another listed path
// where the file system ignores letter case.
inline constexpr const char* caseClashReason = "another listed name differs only in letter case";

// What the walk of the game folder met, by entry position: the listed files
// it found as regular files in folders reached without a link. The check
// opens those without looking at their path first; the others it examines
// from the start.
struct FolderScan {
    std::vector<bool> regularFile;
};

// Walks the game folder depth first: every empty folder met is removed, and
// every file (or link, as a link) that no entry names is deleted; names are
// compared as the file system compares them (byte for byte, or ignoring case
// on Windows). Failed deletions are passed over. What an unsafe path names
// is not deleted either. Gives what the walk learnt, for the check.
FolderScan removeUnlistedFiles(Patcher& patcher, const std::filesystem::path& gameFolder,
                               const std::vector<ChecksumEntry>& entries);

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
// whatever the number of threads. The progress names the entry started last.
CheckCounts checkFiles(Patcher& patcher, const std::filesystem::path& gameFolder,
                       std::vector<ChecksumEntry>& entries, const FolderScan& scan);

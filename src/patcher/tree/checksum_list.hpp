#pragma once
// The checksum list of an update server: one line per file of the game
// folder, "path<TAB>size<TAB>digest", and in a signed release a fourth
// field, the SHA-256, that older launchers ignore; in the order files are checked,
// reported and downloaded. Parsing, and writing a line (for `kestrel
// publish`); the run fetches the list, and what the entries' marks mean is
// decided by the check, the download and the report.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "patcher/tree/listed_digest.hpp"

struct ChecksumEntry {
    std::string path;        // as listed, backslash separators
    std::uint64_t size = 0;  // at most the largest 64-bit signed number
    ListedDigest digest;     // 32 lower-case hexadecimal digits
    bool needsUpdate = false;
    bool failed = false;
    std::string sha256;  // 64 lower-case hexadecimal digits; "" when not listed
    // Why `failed` is set, shown in the report: one of the engine's fixed
    // reasons, so a list of a million files holds no text for it.
    const char* errorText = "";
};

// One entry per line: a path, a decimal size and a digest of 32 hexadecimal
// digits (either case; kept in lower case), separated by tabs. The list is
// trusted whole or not at all: when any line but an empty last one falls
// short of that, the result is empty, as for a list that names nothing. A
// UTF-8 byte-order mark at the start is skipped. A fourth field of 64
// hexadecimal digits is the SHA-256 (kept in lower case); any other fourth
// field, like every further one, is ignored, as older launchers do.
std::vector<ChecksumEntry> parseChecksumList(std::string_view text);

// The line of the list for one entry, ended by a line feed; the SHA-256
// field only when the entry has one. The path must
// hold no tab and no line feed, or it would not read back (publish refuses
// such names).
std::string checksumListLine(const ChecksumEntry& entry);

#pragma once
// One update run, the body of the Patcher's worker: the patch info from the
// first built-in server that delivers it, then one pass per update server in
// list order until a pass ends the run, then the tidying of partial files and
// the pruning of empty folders. All requests of a run share one connection
// cache.
// Everything it finds out is published through the Patcher's fields.

#include <string>
#include <string_view>
#include <vector>

#include "patcher/tree/checksum_list.hpp"

class HttpSession;
struct Patcher;
struct PatchInfo;

enum class PassResult {
    TryNextServer,  // this server's pass failed
    RunOver,        // up to date, updated, or a launcher update was attempted
    HandedOver,     // the new launcher was started and the process did not end
    FilesKept,      // the player kept the unlisted files: nothing more is touched
};

void runPatcher(Patcher& patcher);

// The files of the data folder that a full check keeps while it empties the
// rest: what the player chose (the nickname) and the record of earlier runs
// (the log and its older part, the highest release accepted, which must
// never go back, and the adopted folders, which must not ask again).
// Everything else there is the engine's and is made again.
const std::vector<std::string_view>& dataFilesKept();

// `entries` receives the pass's checksum list once one was parsed.
PassResult runPass(Patcher& patcher, HttpSession& session, const std::string& server,
                   const PatchInfo& patchInfo, bool isLast, std::vector<ChecksumEntry>& entries);

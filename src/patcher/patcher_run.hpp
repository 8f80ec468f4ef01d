#pragma once
// One update run, the body of the Patcher's worker: the patch info from the
// first built-in server that delivers it, then one pass per update server in
// list order until a pass ends the run, then the pruning of empty folders.
// Everything it finds out is published through the Patcher's fields.

#include <string>

struct Patcher;

enum class PassResult {
    TryNextServer,  // this server's pass failed
    RunOver,        // up to date, updated, or a launcher update was attempted
    HandedOver,     // the new launcher was started and the process did not end
};

void runPatcher(Patcher& patcher);

PassResult runPass(Patcher& patcher, const std::string& server,
                   const std::string& expectedLauncherDigest, bool isLast);

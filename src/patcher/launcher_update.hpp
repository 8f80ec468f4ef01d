#pragma once
// The sending side of the launcher's self-update: the published launcher is
// downloaded beside the running one as "latest_launcher.exe", verified by the
// patch info's digest, made executable and started with the single argument
// "-update" from that folder; then the process ends. Taking the installed
// launcher's place is the started copy's work, not this module's.

#include <string>

class HttpSession;
struct Patcher;

// Returns only when the update failed (nothing is then left at the target),
// or, when the environment's endProcess returns, true after the start.
bool updateLauncher(Patcher& patcher, HttpSession& session, const std::string& serverRoot,
                    const std::string& expectedDigest);

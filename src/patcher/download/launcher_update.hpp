#pragma once
// The sending side of the launcher's self-update: the published launcher is
// downloaded beside the running one as "latest_launcher.exe", verified by the
// patch info's digest (and, in a signed release, its SHA-256), made executable and started with the
// single argument
// "-update" from that folder; then the process ends. A download that does
// not verify is asked for once more, past any cache. Taking the installed
// launcher's place is the started copy's work, not this module's.

#include <optional>
#include <string>

class HttpSession;
struct Patcher;

// Returns only when the update failed (nothing is then left at the target),
// or, when the environment's endProcess returns, true after the start.
// `expectedSha256`, when given, must match too: a launcher without a
// release key gives none.
bool updateLauncher(Patcher& patcher, HttpSession& session, const std::string& serverRoot,
                    const std::string& expectedDigest,
                    const std::optional<std::string>& expectedSha256 = std::nullopt);

#pragma once
// What a run fetches before the game files: the patch info file of a
// built-in server, then the links file and the checksum list of an update
// server. Each fetch sets the run's status it belongs to and, with a release
// key, holds the file to the signed release, telling the observer what it
// refuses. The formats are patcher/tree's and the signature checks
// patcher/release's; this only fetches and decides what a run takes. These
// files are replaced on the server with each release, so every request for
// them asks caches on the way to ask the server (no cached copy).

#include <optional>
#include <string>

#include "patcher/tree/patch_info.hpp"

class HttpSession;
struct Patcher;

// Sets CheckingForUpdates and its message, fetches serverRoot + "/latest.txt"
// and parses it. On success fileBytesTotal holds "launcher_size" (0 when not
// a number, negative or beyond 64 signed bits) and currentFile
// "Launcher.exe". None when the file could not be fetched or is not a patch
// info file (an HTML page, an empty answer: the observer hears which); the
// Patcher's size and file are then left as they were. With a release key, a
// file whose signature, release number or expiry is refused counts as one
// that could not be fetched.
std::optional<PatchInfo> readPatchInfo(Patcher& patcher, HttpSession& session,
                                       const std::string& serverRoot);

// Fetches serverRoot + "/news.txt" into the Patcher's linksText unless it
// holds a text already. Kept for the program's life once fetched; a failed
// fetch, or one the release does not vouch for, leaves it empty so that the
// next pass tries again.
void fetchLinksText(Patcher& patcher, HttpSession& session, const std::string& serverRoot,
                    const PatchInfo& patchInfo);

// Sets DownloadingChecksums and its message, then fetches serverRoot +
// "/checksums.txt". "" when it could not be fetched (an empty body counts as
// not fetched) or the release does not vouch for it.
std::string fetchChecksumList(Patcher& patcher, HttpSession& session, const std::string& serverRoot,
                              const PatchInfo& patchInfo);

#pragma once
// Fetches every entry marked needsUpdate from the pass's update server and
// puts it in place, verified by its listed digest, ten attempts per file,
// two when the server answers that it does not have the file (404, 410).
// Up to `downloadConnections` files are in flight at once, started in list
// order; with one, files go strictly one after the other. Each file is
// written to its partial file (patcher/tree/files_in_progress.hpp) and
// continued there with a range request after a cut; only a verified partial
// replaces the game file, in one step. A partial's digest is taken while its
// bytes arrive; one whose bytes this run did not all see (a partial of an
// earlier run) is read again on the file digest threads. A file body never
// grows its partial past the listed size. A download that does not verify
// is asked for once more, past any cache (a cache may hold the file of an
// earlier release), before its attempt counts; the observer hears of each
// one that does not verify, with its address and both digests, received and
// listed. A file stops its attempts after ten (two when the last answer said
// it is missing), once two downloads verify wrong with the same digest, or
// at once when its partial cannot be opened or refuses the body's bytes (a
// full disk). Only bytes written to a partial count as the file's progress
// and the phase's, never the page of an error answer. A file that fails on
// a local problem (its target cannot be written, the disk refuses its
// bytes, or its partial cannot be read back) leaves the others to
// go on. A transfer the link cut (no connection, no answer, or a body
// stopped short) costs no attempt: the file tries again after a wait that
// doubles while the cuts bring nothing (`retryPause` up to
// `longestRetryPause`) and continues its partial. The first file the server
// fails stops new starts (the files in flight finish their current attempt,
// later entries are not visited), and so does the server once it has
// answered nothing, no status and no byte, for `serverSilenceLimit`. Does
// not decide the pass's outcome: it reports what kind of trouble remained.
// The run's observer hears of each file started, done or
// given up (with the cause of its last attempt); the session's reports,
// which carry each answer's status, reach it through the phase while it
// runs.
// A verified file replaces the game file only once its bytes are on the disk
// (the files verified within half a second share one flush), and the folders'
// new entries are on the disk before the phase ends: a power cut after it
// leaves no empty or short file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "patcher/tree/checksum_list.hpp"

class HttpSession;
struct Patcher;

inline constexpr int maxDownloadAttempts = 10;
// A missing file does not appear in half a second: the next server is asked
// sooner.
inline constexpr int missingFileAttempts = 2;

struct DownloadProblems {
    bool download = false;  // the server, the network or the content
    bool local = false;     // the file could not be written or read back here
};

// Both problems are false when every file was put in place. After an aborted
// phase they describe the attempts of the file that ended it (the first in
// list order, should two fail together); `local` is also set when any file
// gave up on a local problem, and then both are, even in a complete phase.
DownloadProblems downloadFiles(Patcher& patcher, HttpSession& session,
                               const std::filesystem::path& gameFolder,
                               const std::string& serverRoot, std::vector<ChecksumEntry>& entries,
                               std::int32_t count);

#pragma once
// Signed releases, the launcher's side. With a release key (a build setting,
// or kestrel sync --public-key) nothing is installed or started that the
// community's key does not vouch for: the patch info file must carry a valid
// Ed25519 signature (latest.txt.sig beside it), a release number no lower
// than the highest this machine accepted with that key, and no expiry in
// the past; it then names the SHA-256 of the launcher, the checksum list and
// the links file, and the list names the SHA-256 of every game file. What is
// refused counts as what could not be fetched, so the player sees the same
// texts as for a server that did not answer; the reason (which file, which
// check) goes to the run's observer. Without a key none of this runs and
// the engine behaves as it always has.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class HttpSession;
struct Patcher;
struct PatchInfo;

// In the data folder: the highest release accepted, per release key. A full
// check keeps it.
inline constexpr std::string_view releaseStateFileName = "releases.txt";

struct ReleaseTrust {
    // The release public key, base64 of its 32 bytes; empty: no signatures.
    std::string publicKey;
    // Where the highest release accepted is kept across runs; absent: for
    // the Patcher's life only.
    std::optional<std::filesystem::path> stateFile;

    bool enabled() const { return !publicKey.empty(); }
};

// The signature check of a patch info file read from serverRoot: fetches
// its signature, checks it over `body` (the file's exact bytes), the release
// keys' form, the release number and the expiry, and records the release.
// The keys' hexadecimal values are left in lower case in `info`. False, with
// the reason given to the observer, when anything is refused.
bool acceptSignedPatchInfo(Patcher& patcher, HttpSession& session, const std::string& serverRoot,
                           std::string_view body, PatchInfo& info);

// Why the release keys of a signed patch info cannot be used, or "": a
// release that is not a whole number from 1, a launcher or checksum list
// SHA-256 that is not 64 hexadecimal digits, a links SHA-256 or an expiry
// that is present but malformed. Hexadecimal values go to lower case.
std::string releaseKeysProblem(PatchInfo& info);

// True when `bytes`, fetched from `url`, have the SHA-256 the signed patch
// info names (`expectedSha256`, "" when it names none); otherwise the
// observer is told why.
bool vouchedFor(Patcher& patcher, const std::string& url, std::string_view bytes,
                const std::string& expectedSha256);

// Tells the run's observer why something was refused.
void refuse(Patcher& patcher, const std::string& reason);

// The highest release accepted with `publicKey` according to `stateFile`;
// 0 when the file or its line is missing or damaged.
std::uint64_t highestAcceptedRelease(const std::filesystem::path& stateFile,
                                     std::string_view publicKey);
// Keeps `release` as the highest for `publicKey`, written beside and renamed
// over; the lines of other keys stay. False when it could not be written.
bool recordAcceptedRelease(const std::filesystem::path& stateFile, std::string_view publicKey,
                           std::uint64_t release);

// "2025-01-31T18:04:09Z" and back; none for any other form, or a year
// before 1970 or after 2200.
std::string utcTimeText(std::chrono::system_clock::time_point time);
std::optional<std::chrono::system_clock::time_point> utcTimeOf(std::string_view text);

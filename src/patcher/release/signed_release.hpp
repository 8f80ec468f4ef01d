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
// the engine behaves as it always has. The checks and the record of
// accepted releases only: the run fetches the files and tells the observer.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

// The release number of the patch info file `body` (its exact bytes) once
// every check holds: `signatureFileText` (latest.txt.sig as fetched) is one
// line of base64 of 64 bytes, it is the signature of `body` by the holder of
// `releaseKey` (32 raw bytes), the release keys of `info` are usable (their
// hexadecimal values are then left in lower case), the release is no lower
// than `highestAccepted` and has not expired. None for anything else, with
// the reason in `problem` ("the signature does not match ...").
std::optional<std::uint64_t> acceptableRelease(std::string_view releaseKey,
                                               std::string_view signatureFileText,
                                               std::string_view body, PatchInfo& info,
                                               std::uint64_t highestAccepted, std::string& problem);

// Why the release keys of a signed patch info cannot be used, or "": a
// release that is not a whole number from 1, a launcher or checksum list
// SHA-256 that is not 64 hexadecimal digits, a links SHA-256 or an expiry
// that is present but malformed. Hexadecimal values go to lower case.
std::string releaseKeysProblem(PatchInfo& info);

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

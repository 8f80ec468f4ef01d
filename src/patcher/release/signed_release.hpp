#pragma once
// Signed releases, the launcher's side. With a release key (a build setting,
// or kestrel sync --public-key) nothing is installed or started that the
// community's key does not vouch for: the patch info file must carry a valid
// Ed25519 signature (its last line, or latest.txt.sig beside it in trees
// signed before the signature moved into the file), a release number no
// lower than the highest this machine accepted with that key, and no expiry in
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
#include <vector>

struct PatchInfo;

// In the data folder: the highest release accepted, per release key, one
// "KEY RELEASE" line each. Written twice, the second copy only once the
// first is on the disk, so one damaged copy never loses the highest
// release; launchers before the copy wrote the first alone, which is read
// as before. A full check keeps both.
inline constexpr std::string_view releaseStateFileName = "releases.txt";

struct ReleaseTrust {
    // The release public key, base64 of its 32 bytes; empty: no signatures.
    std::string publicKey;
    // Where the highest release accepted is kept across runs; absent: for
    // the Patcher's life only.
    std::optional<std::filesystem::path> stateFile;
    // An accepted release that expires within this time is said at every
    // run, so that players and admins hear of it before it is refused.
    std::chrono::seconds expiryWarning = std::chrono::days(7);

    bool enabled() const { return !publicKey.empty(); }
};

// Whether the patch info file carries its own signature. Such a file is
// checked by acceptableInlineRelease and latest.txt.sig is not read: it may
// be a cached copy that belongs to another release.
bool hasInlineSignature(const PatchInfo& info);

// As acceptableRelease, for a patch info file `body` whose last line is its
// signature (patcher/tree/patch_info.hpp) over every byte before it. The
// signature line must be the file's last, and the only one: text after it,
// or a second one before it, is not signed by it. Once accepted, `info`
// holds the values of the signed text.
std::optional<std::uint64_t> acceptableInlineRelease(std::string_view releaseKey,
                                                     std::string_view body, PatchInfo& info,
                                                     std::uint64_t highestAccepted,
                                                     std::string& problem);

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

// What the record of accepted releases says of one release key.
struct ReleaseRecord {
    // The highest release of the key in the copies that could be read; 0
    // when none names it.
    std::uint64_t highest = 0;
    // A copy is there but none could be read: the highest release accepted
    // here is not known, and nothing lower may be taken for it.
    bool unknown = false;
    // Both copies were read: nothing to repair.
    bool whole = false;
    // Why each copy that is there could not be read, naming the file; "; "
    // between two.
    std::string problems;
};

// The second copy of the record `stateFile`, beside it.
std::filesystem::path releaseRecordCopyOf(const std::filesystem::path& stateFile);

// Whether a file of the data folder named `name` belongs to the record: a
// copy, or a damaged copy kept aside.
bool isReleaseRecordFileName(std::string_view name);

// Reads both copies. A copy reads when it is a regular file (never a link
// or a folder) whose every line, after a byte order mark, a carriage return
// and blanks around and between the two fields are set aside, is a key and
// a release number; blank lines are passed over. An empty copy or any other
// line makes the copy unreadable as a whole.
ReleaseRecord readReleaseRecord(const std::filesystem::path& stateFile, std::string_view publicKey);

// readReleaseRecord(...).highest.
std::uint64_t highestAcceptedRelease(const std::filesystem::path& stateFile,
                                     std::string_view publicKey);

// How the notes of recordAcceptedRelease name the record and its folder:
// the launcher's record of accepted releases by default, kestrel publish's
// record of signed releases beside the key otherwise.
struct ReleaseRecordWords {
    std::string record = "record of accepted releases";
    std::string folder = "data folder";
};

// Keeps `release` as the highest for `publicKey` in both copies; the lines
// of other keys that the readable copies hold stay. A copy that cannot be
// read is first renamed aside (releases.txt.damaged-1, -2, ...: never
// overwritten), and `notes` tells where. False, with the reason in `notes`
// naming the folder, when the record could not be written.
bool recordAcceptedRelease(const std::filesystem::path& stateFile, std::string_view publicKey,
                           std::uint64_t release, std::vector<std::string>& notes,
                           const ReleaseRecordWords& words = {});

// "2025-01-31T18:04:09Z" and back; none for any other form, or a year
// before 1970 or after 2200.
std::string utcTimeText(std::chrono::system_clock::time_point time);
std::optional<std::chrono::system_clock::time_point> utcTimeOf(std::string_view text);

/*
 * Decides whether a signed patch info may be taken, and keeps the highest release accepted for
 * each release key so that no server can lead back to an older one. A signature comes from a
 * separate file covering the whole body, or from the body's last line covering the text before it.
 * Both paths end in releaseSignedBy, which checks the signature first, then the fields, the
 * release number and the expiry. The record is stored twice, as the file and as a ".copy" beside
 * it, and a damaged one is renamed aside before both are rewritten.
 */
#include "patcher/release/signed_release.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <map>
#include <system_error>
#include <vector>

#include "patcher/release/release_key.hpp"
#include "patcher/tree/patch_info.hpp"
#include "util/file_system.hpp"
#include "util/record_file.hpp"
#include "util/text.hpp"

namespace {

constexpr std::size_t sha256Length = 64;

// 64 hexadecimal digits, turned to lower case; false for anything else.
bool toSha256(std::string& text) {
    // The text is replaced only on success, so a failed check leaves it as given for the problem
    // message.
    auto digits = lowerHexDigits(text, sha256Length);
    if (!digits) {
        return false;
    }
    text = std::move(*digits);
    return true;
}

// Decimal digits only, 1 to the largest signed 64-bit number.
std::optional<std::uint64_t> releaseNumberOf(std::string_view text) {
    std::uint64_t number = 0;
    // from_chars takes no sign, blank or prefix for an unsigned type. So "+5", " 5" and "-5" fail,
    // "0" is refused below, and "007" gives 7. A number past 9223372036854775807 but within 64
    // bits is refused by the bound check, and a larger one by the out-of-range error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || number == 0 ||
        number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    return number;
}

// Digits only, exactly `count` of them.
std::optional<int> digitsOf(std::string_view text, std::size_t count) {
    if (text.size() != count ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // With 2 or 4 digits already checked, from_chars can neither fail nor overflow an int here, so
    // its result is not checked.
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

constexpr std::string_view recordCopySuffix = ".copy";
constexpr std::string_view keptAsideMark = ".damaged-";
// Far above any real record (one short line per release key).
constexpr std::uintmax_t largestRecordCopy = 1u << 20;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isBase64Text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '/' || c == '=';
    });
}

// The words of a line, split at runs of blanks.
std::vector<std::string_view> wordsOf(std::string_view line) {
    // Example: "  abc\t 12 " gives the words "abc" and "12". An empty or all-blank line gives
    // none.
    std::vector<std::string_view> words;
    std::size_t position = 0;
    while (position < line.size()) {
        if (isBlank(line[position])) {
            ++position;
            continue;
        }
        std::size_t end = position;
        while (end < line.size() && !isBlank(line[end])) {
            ++end;
        }
        words.push_back(line.substr(position, end - position));
        position = end;
    }
    return words;
}

// Missing means there is no file. Read means it was parsed and holds at least one release. Damaged
// means it is there but cannot be used, with the reason in problem.
enum class CopyState { Missing, Read, Damaged };

struct RecordCopy {
    CopyState state = CopyState::Missing;
    std::map<std::string, std::uint64_t> releases;  // by release key
    std::string problem;                            // why it is damaged
};

RecordCopy damagedCopy(std::string problem) {
    RecordCopy copy;
    copy.state = CopyState::Damaged;
    copy.problem = std::move(problem);
    return copy;
}

// The releases of a record's text: every line a key and a number once a
// byte order mark, carriage returns and blanks are set aside (editors and
// other systems add them), or damaged as a whole.
RecordCopy parseRecordCopy(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    RecordCopy copy;
    copy.state = CopyState::Read;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        // A last line without "\n" has its end at npos, which is cut to the text's size, and the
        // prefix removal then empties the text and ends the loop.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        ++lineNumber;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const std::vector<std::string_view> words = wordsOf(line);
        if (words.empty()) {
            continue;
        }
        // A third word, a key with characters outside the base64 alphabet, or a release of 0
        // damages the whole copy, not just that line.
        const std::optional<std::uint64_t> release =
            words.size() == 2 && isBase64Text(words[0]) ? releaseNumberOf(words[1]) : std::nullopt;
        if (!release) {
            return damagedCopy("cannot be read: line " + std::to_string(lineNumber) +
                               " is not a release key and a release number");
        }
        // A key listed twice keeps its higher number. For example, "K 3" then "K 5" leaves 5,
        // because the map entry starts at 0.
        std::uint64_t& highest = copy.releases[std::string(words[0])];
        highest = std::max(highest, *release);
    }
    if (copy.releases.empty()) {
        // Never written so: a write cut short by a power cut.
        return damagedCopy("cannot be read: it holds no release");
    }
    return copy;
}

RecordCopy readRecordCopy(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
    // The missing case is tested before the error, so a file that does not exist counts as Missing
    // rather than Damaged.
    if (status.type() == std::filesystem::file_type::not_found) {
        return {};
    }
    if (error) {
        return damagedCopy("cannot be looked at (" + error.message() + ")");
    }
    // symlink_status does not follow links, so a link is reported as damaged instead of being read
    // through.
    if (std::filesystem::is_symlink(status)) {
        return damagedCopy("is a symbolic link, not the record itself");
    }
    if (!std::filesystem::is_regular_file(status)) {
        return damagedCopy("is not a file");
    }
    std::string content;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // The size is checked before reading, so a file over 1 MiB is never loaded.
    if (error || size > largestRecordCopy || !readWholeFile(file, content)) {
        return damagedCopy("cannot be read");
    }
    return parseRecordCopy(content);
}

// Renames a damaged copy to the first free name beside it, so that writing
// the record anew never destroys what a person may want to look at.
void keepAside(const std::filesystem::path& file, const std::string& problem,
               const ReleaseRecordWords& words, std::vector<std::string>& notes) {
    // The candidate names are the file plus ".damaged-1" up to ".damaged-1000", and the first that
    // does not exist is used. For example, if -1 and -2 exist, the file becomes -3.
    for (int number = 1; number <= 1000; ++number) {
        std::filesystem::path aside = file;
        aside += std::string(keptAsideMark) + std::to_string(number);
        std::error_code error;
        if (std::filesystem::symlink_status(aside, error).type() !=
            std::filesystem::file_type::not_found) {
            continue;
        }
        std::filesystem::rename(file, aside, error);
        notes.push_back(error ? "The " + words.record + " " + file.string() + " " + problem +
                                    ", and could not be kept aside (" + error.message() + ")"
                              : "The " + words.record + " " + file.string() + " " + problem +
                                    "; kept aside as " + aside.string());
        return;
    }
    notes.push_back("The " + words.record + " " + file.string() + " " + problem +
                    ", and could not be kept aside (too many kept already)");
}

}  // namespace

// Fractions of a second are dropped by floor. For example, 1.7 seconds after midnight on
// 2030-01-31 gives "2030-01-31T00:00:01Z". The 20 characters and the terminating zero fit in the
// 32-byte buffer.
std::string utcTimeText(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss clock{seconds - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::optional<std::chrono::system_clock::time_point> utcTimeOf(std::string_view text) {
    using namespace std::chrono;
    // "YYYY-MM-DDTHH:MM:SSZ"
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    const auto yearValue = digitsOf(text.substr(0, 4), 4);
    const auto monthValue = digitsOf(text.substr(5, 2), 2);
    const auto dayValue = digitsOf(text.substr(8, 2), 2);
    const auto hourValue = digitsOf(text.substr(11, 2), 2);
    const auto minuteValue = digitsOf(text.substr(14, 2), 2);
    const auto secondValue = digitsOf(text.substr(17, 2), 2);
    if (!yearValue || !monthValue || !dayValue || !hourValue || !minuteValue || !secondValue ||
        *hourValue > 23 || *minuteValue > 59 || *secondValue > 59) {
        return std::nullopt;
    }
    // The clock counts nanoseconds in 64 bits: from 1678 to 2262 only.
    if (*yearValue < 1970 || *yearValue > 2200) {
        return std::nullopt;
    }
    const year_month_day date{year{*yearValue}, month{static_cast<unsigned>(*monthValue)},
                              day{static_cast<unsigned>(*dayValue)}};
    if (!date.ok()) {
        return std::nullopt;
    }
    return sys_days{date} + hours{*hourValue} + minutes{*minuteValue} + seconds{*secondValue};
}

// Checks the fields in order and returns the problem of the first one that fails, or empty when
// all pass. As a side effect it turns the SHA-256 fields to lower case, while links_sha256 and
// expires are checked only when given.
std::string releaseKeysProblem(PatchInfo& info) {
    if (!releaseNumberOf(info.release)) {
        return "its release '" + info.release + "' is not a whole number from 1";
    }
    if (!toSha256(info.launcherSha256)) {
        return "its launcher_sha256 '" + info.launcherSha256 + "' is not 64 hexadecimal digits";
    }
    if (!toSha256(info.checksumsSha256)) {
        return "its checksums_sha256 '" + info.checksumsSha256 + "' is not 64 hexadecimal digits";
    }
    if (!info.linksSha256.empty() && !toSha256(info.linksSha256)) {
        return "its links_sha256 '" + info.linksSha256 + "' is not 64 hexadecimal digits";
    }
    if (!info.expires.empty() && !utcTimeOf(info.expires)) {
        return "its expires '" + info.expires + "' is not a UTC time such as " +
               "2030-01-31T18:00:00Z";
    }
    return {};
}

namespace {

// The checks once the signature is read: `signedText` is what it signs.
std::optional<std::uint64_t> releaseSignedBy(std::string_view releaseKey,
                                             std::string_view signature,
                                             std::string_view signedText, PatchInfo& info,
                                             std::uint64_t highestAccepted, std::string& problem) {
    // The signature is checked over the exact bytes before any field is looked at, so a field of
    // unsigned text never shapes a message or decision.
    if (!signatureVerifies(releaseKey, signedText, signature)) {
        problem = "the signature does not match the file and the release key";
        return std::nullopt;
    }
    if (const std::string keysProblem = releaseKeysProblem(info); !keysProblem.empty()) {
        problem = "signed, but " + keysProblem;
        return std::nullopt;
    }
    // This cannot be empty: releaseKeysProblem has already accepted the release, and it does the
    // same for a non-empty expires below.
    const std::uint64_t release = *releaseNumberOf(info.release);
    // An equal release passes, so the same release can be taken again. For example, with 7
    // accepted, release 7 passes and 6 is refused.
    if (release < highestAccepted) {
        problem = "release " + info.release + " is older than release " +
                  std::to_string(highestAccepted) + ", already accepted here";
        return std::nullopt;
    }
    // A release counts as expired from its expiry second onward, including that exact time.
    if (!info.expires.empty() && *utcTimeOf(info.expires) <= std::chrono::system_clock::now()) {
        problem = "release " + info.release + " expired at " + info.expires;
        return std::nullopt;
    }
    return release;
}

}  // namespace

bool hasInlineSignature(const PatchInfo& info) {
    return !info.signature.empty();
}

std::optional<std::uint64_t> acceptableInlineRelease(std::string_view releaseKey,
                                                     std::string_view body, PatchInfo& info,
                                                     std::uint64_t highestAccepted,
                                                     std::string& problem) {
    const std::string line = signatureLine(info.signature);
    // The signed text is the body with the length of the signature line cut from its end. The
    // check below requires that the body really ends with that line and that the line starts a
    // line of its own, so no unsigned text can follow or share it.
    const std::string_view signedText =
        body.substr(0, body.size() - std::min(body.size(), line.size()));
    if (!body.ends_with(line) || !(signedText.empty() || signedText.ends_with('\n'))) {
        problem = "its signature line is not its last line: what follows it is not signed";
        return std::nullopt;
    }
    // The signed text is parsed again, so the fields used are only those the signature covers, not
    // those parsed from the whole body.
    std::optional<PatchInfo> signedInfo = parsePatchInfo(signedText);
    if (!signedInfo) {
        problem = "the text its signature line signs is not a patch info file";
        return std::nullopt;
    }
    if (hasInlineSignature(*signedInfo)) {
        problem = "it holds a second signature line";
        return std::nullopt;
    }
    const std::optional<std::string> signature = base64Bytes(info.signature, releaseSignatureBytes);
    if (!signature) {
        problem = "its signature line is not base64 of 64 bytes";
        return std::nullopt;
    }
    const std::optional<std::uint64_t> release =
        releaseSignedBy(releaseKey, *signature, signedText, *signedInfo, highestAccepted, problem);
    if (release) {
        // Only on success is info replaced by the signed parse, which keeps its signature text. On
        // any failure info stays as it was passed in.
        signedInfo->signature = std::move(info.signature);
        info = std::move(*signedInfo);
    }
    return release;
}

std::optional<std::uint64_t> acceptableRelease(std::string_view releaseKey,
                                               std::string_view signatureFileText,
                                               std::string_view body, PatchInfo& info,
                                               std::uint64_t highestAccepted,
                                               std::string& problem) {
    const std::optional<std::string> signature = signatureFromFileText(signatureFileText);
    if (!signature) {
        problem = "its signature file is not one line of base64 of 64 bytes";
        return std::nullopt;
    }
    // With a separate signature file the whole body is the signed text, so info is checked as it
    // was parsed.
    return releaseSignedBy(releaseKey, *signature, body, info, highestAccepted, problem);
}

std::filesystem::path releaseRecordCopyOf(const std::filesystem::path& stateFile) {
    std::filesystem::path copy = stateFile;
    copy += std::string(recordCopySuffix);
    return copy;
}

bool isReleaseRecordFileName(std::string_view name) {
    if (!name.starts_with(releaseStateFileName)) {
        return false;
    }
    const std::string_view rest = name.substr(releaseStateFileName.size());
    // Matches the record, its copy, and any name holding ".damaged-" after the record's name. That
    // includes ".copy.damaged-1", which keepAside makes from a damaged copy.
    return rest.empty() || rest == recordCopySuffix ||
           rest.find(keptAsideMark) != std::string_view::npos;
}

ReleaseRecord readReleaseRecord(const std::filesystem::path& stateFile,
                                std::string_view publicKey) {
    ReleaseRecord record;
    int present = 0;
    int readable = 0;
    // Both copies are read and the higher number for this key wins, so a copy one write behind the
    // other still yields the newest release.
    for (const std::filesystem::path& file : {stateFile, releaseRecordCopyOf(stateFile)}) {
        const RecordCopy copy = readRecordCopy(file);
        if (copy.state == CopyState::Missing) {
            continue;
        }
        ++present;
        if (copy.state == CopyState::Damaged) {
            record.problems +=
                (record.problems.empty() ? "" : "; ") + file.string() + " " + copy.problem;
            continue;
        }
        ++readable;
        if (const auto found = copy.releases.find(std::string(publicKey));
            found != copy.releases.end()) {
            record.highest = std::max(record.highest, found->second);
        }
    }
    // With both files missing, unknown is false and highest is 0, as on a first run. One damaged
    // file and no readable one gives unknown, and only two readable files give whole.
    record.unknown = present > 0 && readable == 0;
    record.whole = readable == 2;
    return record;
}

std::uint64_t highestAcceptedRelease(const std::filesystem::path& stateFile,
                                     std::string_view publicKey) {
    return readReleaseRecord(stateFile, publicKey).highest;
}

bool recordAcceptedRelease(const std::filesystem::path& stateFile, std::string_view publicKey,
                           std::uint64_t release, std::vector<std::string>& notes,
                           const ReleaseRecordWords& words) {
    std::map<std::string, std::uint64_t> releases;
    // A damaged copy is renamed aside before the rewrite, and it contributes no releases because
    // its map is empty. The numbers of every key from the readable copies are merged, so other
    // communities' records survive the write.
    for (const std::filesystem::path& file : {stateFile, releaseRecordCopyOf(stateFile)}) {
        const RecordCopy copy = readRecordCopy(file);
        if (copy.state == CopyState::Damaged) {
            keepAside(file, copy.problem, words, notes);
        }
        for (const auto& [key, number] : copy.releases) {
            releases[key] = std::max(releases[key], number);
        }
    }
    std::uint64_t& highest = releases[std::string(publicKey)];
    highest = std::max(highest, release);
    std::string content;
    // The map's key order makes both files get the same lines in the same order on every write.
    for (const auto& [key, number] : releases) {
        content += key + " " + std::to_string(number) + "\n";
    }
    const std::filesystem::path folder = stateFile.parent_path();
    createDirectories(folder.string() + "/");
    // The copy only once the first is on the disk: a cut between the two
    // leaves one whole record at least.
    for (const std::filesystem::path& file : {stateFile, releaseRecordCopyOf(stateFile)}) {
        std::error_code error;
        // The first failure ends the loop and returns false, so if the file itself cannot be
        // written the copy is left untouched.
        if (!writeRecordFile(file, content, error)) {
            notes.push_back("The " + words.folder + " " + folder.string() +
                            " cannot be written: the " + words.record + " " + file.string() +
                            " was not saved (" + error.message() + ")");
            return false;
        }
    }
    return true;
}

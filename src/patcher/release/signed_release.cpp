#include "patcher/release/signed_release.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <vector>

#include "patcher/release/release_key.hpp"
#include "patcher/tree/patch_info.hpp"
#include "platform/replace_file.hpp"
#include "util/file_system.hpp"
#include "util/text.hpp"

namespace {

constexpr std::size_t sha256Length = 64;

// 64 hexadecimal digits, turned to lower case; false for anything else.
bool toSha256(std::string& text) {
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
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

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
    if (!signatureVerifies(releaseKey, body, *signature)) {
        problem = "the signature does not match the file and the release key";
        return std::nullopt;
    }
    if (const std::string keysProblem = releaseKeysProblem(info); !keysProblem.empty()) {
        problem = "signed, but " + keysProblem;
        return std::nullopt;
    }
    const std::uint64_t release = *releaseNumberOf(info.release);
    if (release < highestAccepted) {
        problem = "release " + info.release + " is older than release " +
                  std::to_string(highestAccepted) + ", already accepted here";
        return std::nullopt;
    }
    if (!info.expires.empty() && *utcTimeOf(info.expires) <= std::chrono::system_clock::now()) {
        problem = "release " + info.release + " expired at " + info.expires;
        return std::nullopt;
    }
    return release;
}

std::uint64_t highestAcceptedRelease(const std::filesystem::path& stateFile,
                                     std::string_view publicKey) {
    std::string content;
    if (!readWholeFile(stateFile, content)) {
        return 0;
    }
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos && std::string_view(line).substr(0, blank) == publicKey) {
            return releaseNumberOf(std::string_view(line).substr(blank + 1)).value_or(0);
        }
    }
    return 0;
}

bool recordAcceptedRelease(const std::filesystem::path& stateFile, std::string_view publicKey,
                           std::uint64_t release) {
    std::string content;
    std::string kept;
    if (readWholeFile(stateFile, content)) {
        std::istringstream lines(content);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.substr(0, line.find(' ')) != publicKey) {
                kept += line + "\n";
            }
        }
    }
    kept += std::string(publicKey) + " " + std::to_string(release) + "\n";
    createDirectories(stateFile.parent_path().string() + "/");
    std::filesystem::path temporary = stateFile;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << kept;
        out.close();
        if (!out) {
            return false;
        }
    }
    std::error_code error;
    allowReplacing(stateFile);
    return replaceFile(temporary, stateFile, error);
}

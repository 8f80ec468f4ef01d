#include "patcher/tree/checksum_list.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>

#include "util/text.hpp"

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t digestLength = 32;
constexpr std::size_t sha256Length = 64;

// Decimal digits only, within 64 signed bits: "12abc", "-5" or "x" is a
// damaged line, not a size.
std::optional<std::uint64_t> sizeOf(std::string_view text) {
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t size = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (error != std::errc{} || end != text.data() + text.size() || size > largest) {
        return std::nullopt;
    }
    return size;
}

// The digest's first 32 characters, in lower case as digests are computed;
// anything after them (a carriage return) does not count.
std::optional<std::string> digestOf(std::string_view text) {
    return lowerHexDigits(text.substr(0, digestLength), digestLength);
}

// Exactly 64 hexadecimal digits (a carriage return after them, from a list
// with CR LF line ends, does not count), in lower case; "" for anything else.
std::string sha256Of(std::string_view text) {
    if (text.ends_with('\r')) {
        text.remove_suffix(1);
    }
    return lowerHexDigits(text, sha256Length).value_or("");
}

// The first four pieces of a line between tabs, without the empty ones
// ("a\t\t5" has two); any further ones are never read.
struct LineFields {
    std::array<std::string_view, 4> pieces;
    std::size_t count = 0;
};

LineFields fieldsOf(std::string_view line) {
    LineFields fields;
    while (fields.count < fields.pieces.size()) {
        const std::size_t tab = line.find('\t');
        if (const std::string_view piece = line.substr(0, tab); !piece.empty()) {
            fields.pieces[fields.count++] = piece;
        }
        if (tab == std::string_view::npos) {
            break;
        }
        line.remove_prefix(tab + 1);
    }
    return fields;
}

}  // namespace

std::vector<ChecksumEntry> parseChecksumList(std::string_view text) {
    if (text.starts_with(byteOrderMark)) {
        text.remove_prefix(byteOrderMark.size());
    }
    std::vector<ChecksumEntry> entries;
    // One entry per line, made in place: a list of a million files is read
    // without growing the vector through copies of itself.
    entries.reserve(std::count(text.begin(), text.end(), '\n') + 1);
    while (!text.empty()) {
        const std::size_t lineEnd = text.find('\n');
        const std::string_view line = text.substr(0, lineEnd);
        text = lineEnd == std::string_view::npos ? std::string_view{} : text.substr(lineEnd + 1);

        // An empty last line (a list ending in a blank line) names no file.
        if ((line.empty() || line == "\r") && text.empty()) {
            break;
        }
        // Any other line that cannot be read makes the whole list untrusted:
        // a file it failed to name would otherwise be deleted as unlisted.
        const LineFields fields = fieldsOf(line);
        if (fields.count < 3) {
            return {};
        }
        const std::optional<std::uint64_t> size = sizeOf(fields.pieces[1]);
        const std::optional<std::string> digest = digestOf(fields.pieces[2]);
        if (!size || !digest) {
            return {};
        }
        ChecksumEntry& entry = entries.emplace_back();
        entry.path = fields.pieces[0];
        entry.size = *size;
        entry.digest = *digest;
        if (fields.count > 3) {
            entry.sha256 = sha256Of(fields.pieces[3]);
        }
    }
    return entries;
}

std::string checksumListLine(const ChecksumEntry& entry) {
    std::string line = entry.path + '\t' + std::to_string(entry.size) + '\t' + entry.digest.str();
    if (!entry.sha256.empty()) {
        line += '\t' + entry.sha256;
    }
    return line + '\n';
}

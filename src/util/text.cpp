/*
 * Text helpers built on two small parsers: validUtf8 walks the bytes with utf8WellFormedLength and
 * copies each well-formed sequence or one replacement, and toSizeOrZero sits on readDecimal, whose
 * capped magnitude lets it reject numbers past the signed 64-bit range without overflow. The case
 * helpers change only the bytes A-Z, so multibyte UTF-8 passes through them unchanged.
 */
#include "util/text.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "util/utf8.hpp"

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

char asciiLower(char character) {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                : character;
}

}  // namespace

// Each pass advances by a well-formed length or by invalidLength, which is at least one for
// non-empty input, so the loop always ends. Example: "A" then E2 82 at the very end gives "A" and
// one replacement for both trailing bytes, because the third byte is missing.
std::string validUtf8(std::string_view bytes) {
    const std::size_t end = bytes.find('\0');
    if (end != std::string_view::npos) {
        bytes = bytes.substr(0, end);
    }
    std::string text;
    text.reserve(bytes.size());
    std::size_t position = 0;
    while (position < bytes.size()) {
        std::size_t invalidLength = 0;
        const std::string_view rest = bytes.substr(position);
        const std::size_t length = utf8WellFormedLength(rest, &invalidLength);
        if (length > 0) {
            text.append(rest.substr(0, length));
            position += length;
        } else {
            text.append(replacementCharacter);
            position += invalidLength;
        }
    }
    return text;
}

std::vector<std::string> splitNonEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The test is <= so that a piece after the last separator is still read. After a trailing
    // separator, start equals the size, the piece is empty and skipped. An empty text gives no
    // piece.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            pieces.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

namespace {

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A decimal number read the way strtol reads base 10, its magnitude capped at
// `limit`; none when there is no digit.
struct DecimalNumber {
    bool negative = false;
    std::uint64_t magnitude = 0;
};

std::optional<DecimalNumber> readDecimal(std::string_view text, std::uint64_t limit) {
    std::size_t position = 0;
    while (position < text.size() && isWhiteSpace(text[position])) {
        ++position;
    }
    DecimalNumber number;
    // A sign counts only when a digit follows it: "-" or "+ 5" has no digit and gives none.
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        number.negative = text[position] == '-';
        ++position;
    }
    bool anyDigit = false;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
        anyDigit = true;
        // With the limit toSizeOrZero passes, a magnitude that reaches the limit stays there for
        // every later digit.
        const auto digit = static_cast<std::uint64_t>(text[position] - '0');
        // Capped, so that long digit runs never overflow the accumulator.
        number.magnitude =
            number.magnitude > (limit - digit) / 10 ? limit : number.magnitude * 10 + digit;
        ++position;
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

std::uint64_t toSizeOrZero(std::string_view text) {
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // One above the largest signed value, so that a longer number saturates there and is told
    // apart from one that just fits: "9223372036854775808" reads as largest + 1 and gives 0. "-0"
    // reads as zero and gives 0.
    const auto read = readDecimal(text, largest + 1);
    if (!read || read->magnitude > largest || (read->negative && read->magnitude != 0)) {
        return 0;
    }
    return read->magnitude;
}

std::optional<std::string> lowerHexDigits(std::string_view text, std::size_t length) {
    // The length is checked on the raw bytes; lowering keeps the count: "AB12" with length 4 gives
    // "ab12".
    if (text.size() != length) {
        return std::nullopt;
    }
    std::string digits = asciiLowerCase(text);
    for (const char c : digits) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return std::nullopt;
        }
    }
    return digits;
}

std::string asciiLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& character : lower) {
        character = asciiLower(character);
    }
    return lower;
}

bool equalsIgnoringAsciiCase(std::string_view left, std::string_view right) {
    // The four-iterator form gives false when the lengths differ.
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](char a, char b) { return asciiLower(a) == asciiLower(b); });
}

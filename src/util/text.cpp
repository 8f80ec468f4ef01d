#include "util/text.hpp"

#include <algorithm>
#include <limits>

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of bytes, or 0 when it is
// not one. *invalidLength then tells how many bytes form the maximal invalid
// part that one U+FFFD replaces.
std::size_t validSequenceLength(std::string_view bytes, std::size_t* invalidLength) {
    const auto byteAt = [&](std::size_t index) { return static_cast<unsigned char>(bytes[index]); };
    const unsigned char lead = byteAt(0);
    *invalidLength = 1;
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;  // overlong below U+0800
        } else if (lead == 0xED) {
            high = 0x9F;  // surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;  // overlong below U+10000
        } else if (lead == 0xF4) {
            high = 0x8F;  // above U+10FFFF
        }
    } else {
        return 0;
    }
    for (std::size_t index = 1; index < length; ++index) {
        if (index >= bytes.size()) {
            *invalidLength = index;
            return 0;
        }
        const unsigned char next = byteAt(index);
        const unsigned char lowest = index == 1 ? low : 0x80;
        const unsigned char highest = index == 1 ? high : 0xBF;
        if (next < lowest || next > highest) {
            *invalidLength = index;
            return 0;
        }
    }
    return length;
}

}  // namespace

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
        const std::size_t length = validSequenceLength(rest, &invalidLength);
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

std::int32_t toIntOrZero(std::string_view text) {
    std::size_t position = 0;
    const auto isWhiteSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (position < text.size() && isWhiteSpace(text[position])) {
        ++position;
    }
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    // One past the largest magnitude: enough to tell "out of range" while
    // keeping the accumulator from overflowing on long digit runs.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
    std::int64_t magnitude = 0;
    bool anyDigit = false;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
        anyDigit = true;
        magnitude = std::min(limit, magnitude * 10 + (text[position] - '0'));
        ++position;
    }
    if (!anyDigit) {
        return 0;
    }
    const std::int64_t number = negative ? -magnitude : magnitude;
    if (number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(number);
}

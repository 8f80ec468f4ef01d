#include "util/text.hpp"

#include <algorithm>
#include <limits>

#include "util/utf8.hpp"

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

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

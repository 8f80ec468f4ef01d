#include "net/range_request.hpp"

#include <limits>
#include <optional>

namespace {

constexpr std::uint64_t largestNumber = std::numeric_limits<std::int64_t>::max();
constexpr std::string_view unit = "bytes=";

bool isDigit(char character) {
    return character >= '0' && character <= '9';
}

void skipBlanks(std::string_view& text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
}

std::string_view withoutOuterBlanks(std::string_view text) {
    skipBlanks(text);
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

bool startsWithUnit(std::string_view text) {
    if (text.size() < unit.size()) {
        return false;
    }
    for (std::size_t index = 0; index < unit.size(); ++index) {
        const char character = text[index];
        const char lower = character >= 'A' && character <= 'Z'
                               ? static_cast<char>(character - 'A' + 'a')
                               : character;
        if (lower != unit[index]) {
            return false;
        }
    }
    return true;
}

// The digits at the start of `text`, taken off it; none when there is no
// digit there or the number goes past the largest.
std::optional<std::uint64_t> takeNumber(std::string_view& text) {
    if (text.empty() || !isDigit(text.front())) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    while (!text.empty() && isDigit(text.front())) {
        const auto digit = static_cast<std::uint64_t>(text.front() - '0');
        if (value > (largestNumber - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
        text.remove_prefix(1);
    }
    return value;
}

// One range of the list, taken off `text` up to its comma: bytes `first` up
// to `end` (excluded) of the file, empty when none of them is in the file;
// none when the range is malformed.
struct Span {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

std::optional<Span> takeSpan(std::string_view& text, std::uint64_t size) {
    skipBlanks(text);
    Span span{0, size};
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
        const auto length = takeNumber(text);
        if (!length) {
            return std::nullopt;
        }
        span.first = *length < size ? size - *length : 0;
    } else {
        const auto first = takeNumber(text);
        skipBlanks(text);
        if (!first || text.empty() || text.front() != '-') {
            return std::nullopt;
        }
        text.remove_prefix(1);
        skipBlanks(text);
        span.first = *first;
        if (!text.empty() && text.front() != ',') {
            const auto last = takeNumber(text);
            if (!last) {
                return std::nullopt;
            }
            span.end = *last < size ? *last + 1 : size;
        }
    }
    skipBlanks(text);
    if (!text.empty() && text.front() != ',') {
        return std::nullopt;
    }
    return span;
}

}  // namespace

RequestedBytes requestedBytes(std::string_view rangeHeader, std::uint64_t fileSize) {
    const RequestedBytes whole{RequestedBytes::Kind::Whole, 0, fileSize};
    const RequestedBytes unsatisfiable{RequestedBytes::Kind::Unsatisfiable, 0, 0};
    std::string_view text = withoutOuterBlanks(rangeHeader);
    if (text.size() == unit.size() || !startsWithUnit(text)) {
        return whole;
    }
    text.remove_prefix(unit.size());
    RequestedBytes part{RequestedBytes::Kind::Part, 0, 0};
    int parts = 0;
    for (;;) {
        const auto span = takeSpan(text, fileSize);
        if (!span) {
            return unsatisfiable;
        }
        if (span->first < span->end) {
            if (++parts == 1) {
                part.first = span->first;
                part.length = span->end - span->first;
            }
        } else if (span->first == 0) {
            return whole;  // an empty file, asked for from its first byte
        }
        if (text.empty()) {
            break;
        }
        text.remove_prefix(1);  // the comma
    }
    if (parts == 0) {
        return unsatisfiable;
    }
    return parts == 1 ? part : whole;
}

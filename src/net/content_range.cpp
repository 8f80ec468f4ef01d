/*
 * Parses a Content-Range value by consuming one shrinking view: first the unit with its following
 * blanks, then each number with its separator, each step only if the one before succeeded.
 * isRestOfFile then checks a resumed download against the result.
 */
#include "net/content_range.hpp"

#include <charconv>
#include <limits>

namespace {

bool isBlank(char character) {
    return character == ' ' || character == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// Digits only (no sign, no blank), up to `stop` or the end; none when empty
// or too large.
std::optional<std::uint64_t> numberBefore(std::string_view& text, char stop) {
    // A '\0' stop reads to the end. End 0 means no digits, and npos means the stop is missing.
    const std::size_t end = stop == '\0' ? text.size() : text.find(stop);
    if (end == 0 || end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view digits = text.substr(0, end);
    std::uint64_t value = 0;
    // Any non-digit refuses the number, so "+5" or "5 " give none.
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
    }
    const auto [next, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Values above the signed 64-bit maximum are refused even though the result is unsigned.
    if (error != std::errc{} || next != digits.data() + digits.size() ||
        value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    text.remove_prefix(stop == '\0' ? end : end + 1);
    return value;
}

bool startsWithBytesUnit(std::string_view& text) {
    constexpr std::string_view unit = "bytes";
    // A blank must follow the unit, so "bytes" alone fails.
    if (text.size() <= unit.size()) {
        return false;
    }
    for (std::size_t index = 0; index < unit.size(); ++index) {
        // Setting bit 0x20 folds ASCII capitals to lower case, so "Bytes" and "BYTES" match.
        const char lower = static_cast<char>(text[index] | 0x20);
        if (lower != unit[index]) {
            return false;
        }
    }
    if (!isBlank(text[unit.size()])) {
        return false;
    }
    text = trimmed(text.substr(unit.size()));
    return true;
}

}  // namespace

std::optional<ContentRange> parseContentRange(std::string_view value) {
    std::string_view text = trimmed(value);
    if (!startsWithBytesUnit(text)) {
        return std::nullopt;
    }
    ContentRange range;
    // For "bytes 100-199/1000" this gives first 100, last 199 and total 1000.
    const auto first = numberBefore(text, '-');
    const auto last = first ? numberBefore(text, '/') : std::nullopt;
    const auto total = last ? numberBefore(text, '\0') : std::nullopt;
    // The range must run forwards and end inside the file, so "bytes 0-1000/1000" fails.
    if (!total || !text.empty() || *last < *first || *last >= *total) {
        return std::nullopt;
    }
    range.first = *first;
    range.last = *last;
    range.total = *total;
    return range;
}

bool isRestOfFile(std::string_view value, std::uint64_t from, std::uint64_t total) {
    const auto range = parseContentRange(value);
    // From 400 in a 1000-byte file, only "bytes 400-999/1000" qualifies.
    return range && range->first == from && range->total == total && range->last + 1 == total;
}

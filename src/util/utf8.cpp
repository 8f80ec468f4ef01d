/*
 * Byte-level UTF-8 rules. utf8WellFormedLength is the only validator here, used by validUtf8 and
 * utf8CodePointAt. The boundary functions only tell continuation bytes from other bytes and build
 * on each other: the prefix and suffix walks step with utf8NextBoundary and utf8PreviousBoundary.
 */
#include "util/utf8.hpp"

#include <algorithm>

std::size_t utf8WellFormedLength(std::string_view bytes, std::size_t* invalidLength) {
    std::size_t ignored = 0;
    // Callers that need no invalid length pass nullptr, and the count lands in a local instead.
    std::size_t& invalid = invalidLength != nullptr ? *invalidLength : ignored;
    // One byte is the ill-formed part unless a later step finds a longer one; an empty input has
    // none.
    invalid = 1;
    if (bytes.empty()) {
        invalid = 0;
        return 0;
    }
    const auto byteAt = [&](std::size_t index) { return static_cast<unsigned char>(bytes[index]); };
    const unsigned char lead = byteAt(0);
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
        // A continuation byte, C0, C1 or F5 to FF begins nothing; the default invalid length of
        // one stands.
        return 0;
    }
    for (std::size_t index = 1; index < length; ++index) {
        if (index >= bytes.size()) {
            invalid = index;
            return 0;
        }
        const unsigned char next = byteAt(index);
        // Only the second byte gets the narrowed range. On a failure, the lead and the bytes
        // accepted before the failing one form the ill-formed part: E0 80 fails at the second byte
        // with invalid length 1, so 80 is judged again on its own.
        const unsigned char lowest = index == 1 ? low : 0x80;
        const unsigned char highest = index == 1 ? high : 0xBF;
        if (next < lowest || next > highest) {
            invalid = index;
            return 0;
        }
    }
    return length;
}

std::size_t utf8CharacterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char byte) { return !isUtf8Continuation(byte); }));
}

std::size_t utf8BoundaryAtOrBefore(std::string_view text, std::size_t position) {
    if (position >= text.size()) {
        return text.size();
    }
    // Stops at 0 even on a continuation byte, so continuation bytes at the start go with the first
    // position.
    while (position > 0 && isUtf8Continuation(text[position])) {
        --position;
    }
    return position;
}

std::size_t utf8NextBoundary(std::string_view text, std::size_t position) {
    if (position >= text.size()) {
        return text.size();
    }
    // Always at least one step, so a walk advances even on a stray continuation byte or an invalid
    // byte.
    ++position;
    while (position < text.size() && isUtf8Continuation(text[position])) {
        ++position;
    }
    return position;
}

std::size_t utf8PreviousBoundary(std::string_view text, std::size_t position) {
    position = std::min(position, text.size());
    // Example: "a" followed by a two-byte character, size 3. Position 3 looks at byte 2, a
    // continuation byte, and returns 1.
    return position == 0 ? 0 : utf8BoundaryAtOrBefore(text, position - 1);
}

std::size_t utf8PrefixLength(std::string_view text, std::size_t characters) {
    std::size_t position = 0;
    // Stray continuation bytes at the start are taken first, so they are in the prefix even for
    // zero characters.
    while (position < text.size() && isUtf8Continuation(text[position])) {
        ++position;
    }
    for (; characters > 0 && position < text.size(); --characters) {
        position = utf8NextBoundary(text, position);
    }
    return position;
}

std::size_t utf8SuffixStart(std::string_view text, std::size_t characters) {
    std::size_t position = text.size();
    for (; characters > 0 && position > 0; --characters) {
        position = utf8PreviousBoundary(text, position);
    }
    return position;
}

char32_t utf8CodePointAt(std::string_view text, std::size_t position) {
    constexpr char32_t replacement = 0xFFFD;
    if (position >= text.size()) {
        return replacement;
    }
    const std::string_view rest = text.substr(position);
    const std::size_t length = utf8WellFormedLength(rest, nullptr);
    if (length == 0) {
        return replacement;
    }
    const auto lead = static_cast<unsigned char>(rest[0]);
    constexpr unsigned char leadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
    // By length, the lead keeps 7, 5, 4 or 3 bits, and each continuation byte adds six: E2 82 AC
    // gives 2, then 0x82, then 0x20AC.
    char32_t code = lead & leadBits[length - 1];
    for (std::size_t index = 1; index < length; ++index) {
        code = (code << 6) | (static_cast<unsigned char>(rest[index]) & 0x3F);
    }
    return code;
}

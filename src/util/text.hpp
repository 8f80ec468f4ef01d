#pragma once
// Small text helpers shared by the update engine, the window and the
// presence. Text is UTF-8 everywhere; bytes that come from the network or
// from files are made displayable with validUtf8 and never rejected. None of
// these helpers throws, allocates more than its result, or touches a locale.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Bytes from the network or a file as display text: valid UTF-8 is kept as it
// is, every invalid sequence becomes U+FFFD (one per maximal invalid part),
// and the text ends at the first NUL byte.
std::string validUtf8(std::string_view bytes);

// The pieces of text between separators, in order, without the empty ones:
// "a;;b;" at ';' gives "a" and "b". Pieces are not trimmed.
std::vector<std::string> splitNonEmpty(std::string_view text, char separator);

// A size in bytes, read the way strtol reads base 10 (leading white space,
// an optional sign, digits up to the first non-digit): 0 when there is no
// digit, when the number is negative, or when it does not fit in 64 signed
// bits.
std::uint64_t toSizeOrZero(std::string_view text);

// A digest as text: exactly `length` hexadecimal digits, either case, given
// back in lower case as digests are computed; none for anything else.
std::optional<std::string> lowerHexDigits(std::string_view text, std::size_t length);

// The text with the letters A-Z made a-z and every other byte kept, whatever
// the player's language: for names and digests, never for display.
std::string asciiLowerCase(std::string_view text);

// True when both texts are the same once the letters A-Z are made a-z.
bool equalsIgnoringAsciiCase(std::string_view left, std::string_view right);

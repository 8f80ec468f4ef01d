#pragma once
// Where characters begin and end in UTF-8 text, for code that counts, cuts
// or walks text by characters. A character begins at every byte that is not
// a continuation byte (10xxxxxx) and takes the continuation bytes after it.
// Nothing is validated here (validUtf8 makes bytes valid): on any bytes a walk
// advances and a cut at a boundary never splits a valid character.
// Continuation bytes at the very start of a text belong to no character:
// they are not counted and stay with whatever comes before the first one.
// Positions are byte offsets; nothing here allocates.

#include <cstddef>
#include <string_view>

// A byte that continues a character and never begins one.
constexpr bool isUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at the start of bytes, or 0 when
// none begins there; *invalidLength then says how many bytes form the
// maximal ill-formed part that one U+FFFD stands for.
std::size_t utf8WellFormedLength(std::string_view bytes, std::size_t* invalidLength);

// How many characters the text holds.
std::size_t utf8CharacterCount(std::string_view text);

// The last boundary at or before position: a cut there keeps at most
// position bytes and splits no character. text.size() for a position at or
// past the end.
std::size_t utf8BoundaryAtOrBefore(std::string_view text, std::size_t position);

// The boundary after the character that holds the byte at position
// (text.size() at the end).
std::size_t utf8NextBoundary(std::string_view text, std::size_t position);

// Where the character that ends at position begins (0 at the start).
std::size_t utf8PreviousBoundary(std::string_view text, std::size_t position);

// Bytes of the first `characters` characters; the whole text when it has
// fewer.
std::size_t utf8PrefixLength(std::string_view text, std::size_t characters);

// Where the last `characters` characters begin; 0 when the text has fewer.
std::size_t utf8SuffixStart(std::string_view text, std::size_t characters);

// The code point of the character that begins at position, from its lead
// byte and the continuation bytes after it; U+FFFD for a byte that begins
// no well-formed character there.
char32_t utf8CodePointAt(std::string_view text, std::size_t position);

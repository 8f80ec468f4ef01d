#pragma once
// The Content-Range value of a 206 answer, "bytes FIRST-LAST/TOTAL", read
// strictly: a unit other than bytes, an unknown total ("*"), a missing or
// extra character, or numbers that do not fit 64 bits give none. Reading
// only; whether a range is the one asked for is the caller's decision.

#include <cstdint>
#include <optional>
#include <string_view>

struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t total = 0;

    bool operator==(const ContentRange&) const = default;
};

std::optional<ContentRange> parseContentRange(std::string_view value);

// True when `value` is exactly the rest of a file of `total` bytes from
// byte `from` on: a range that can be appended to the `from` bytes already
// there.
bool isRestOfFile(std::string_view value, std::uint64_t from, std::uint64_t total);

#pragma once
// The bytes of a file that a request's Range header asks for, read the way
// nginx reads it, so that the servers this project runs (kestrel serve, the
// tests' server) answer as the servers communities host their trees on:
//   - no header, a unit other than "bytes=" (in any case), or nothing after
//     it: the whole file, as if no range had been asked for;
//   - then ranges FIRST-LAST, FIRST- and -LENGTH separated by commas, with
//     blanks allowed around numbers, dashes and commas. A range that starts
//     past the end of the file, or ends before it starts, is dropped; one
//     that ends past the end of the file ends with it;
//   - anything else (a sign, a letter, an empty range, a number past
//     2^63 - 1), or no range left: no byte of the file (a 416), except that
//     a range from the first byte of an empty file gives the whole file;
//   - one range left: its bytes (a 206). Several: the whole file, as when
//     together they hold more bytes than the file; nginx would send them as
//     parts of one answer (multipart/byteranges), which these servers do
//     not make, and which the launcher never asks for.
// Reading only: the answer's headers and body are the server's.

#include <cstdint>
#include <string_view>

struct RequestedBytes {
    enum class Kind { Whole, Part, Unsatisfiable };
    Kind kind = Kind::Whole;
    std::uint64_t first = 0;
    std::uint64_t length = 0;  // of the whole file for Whole, 0 for Unsatisfiable

    bool operator==(const RequestedBytes&) const = default;
};

// `rangeHeader` is the header's value, "" when the request had none.
RequestedBytes requestedBytes(std::string_view rangeHeader, std::uint64_t fileSize);

#pragma once
// What an HTTP answer means for a transfer, above all for a file transfer
// (net/http_transfer.hpp's FileTransfer): a whole file, the rest of a partial
// one, or a piece of one. Decides, from the answer's status and
// Content-Range, whether its body goes into the file, and, from how the
// transfer ended, its result, whether the file is deleted, and the cause of
// a failure in words. Knows nothing of libcurl and touches no file: the
// session (net/http_session.cpp) reads the answers, writes the bodies and
// carries out what is decided here; net/transfer_cause.hpp words libcurl's
// own failures.

#include <cstdint>
#include <string>
#include <string_view>

#include "net/http_transfer.hpp"

// "HTTP 404 Not Found" from the final answer's status and its status line
// ("HTTP/1.1 404 Not Found"); HTTP/2 has no reason text.
std::string httpStatusCause(long status, std::string_view statusLine);

// What the body of the final answer is good for, decided at its first byte
// (or at the end, for an empty one). WriteFromStart is the session's to turn
// into Write once the file is started again, or into ReopenFailed.
enum class BodyUse {
    Undecided,
    Write,           // a 200 to a whole request, or the 206 of exactly the bytes asked for
    WriteFromStart,  // a 200 to a request for the rest: the whole file came instead
    Discard,         // any other answer: read to the end so the connection stays usable
    Refused,         // a 206 of another range than the one asked for
    WholeToRange,    // a 200 to a request for a piece of the file
    ReopenFailed,    // a 200 to a request for the rest, and the file could not be started again
    Oversized,       // the body went past the size the file may reach
};

// `contentRange` is the answer's Content-Range value as it came (blanks and
// line end included), empty when it had none.
BodyUse bodyUseOf(const FileTransfer& file, long status, std::string_view contentRange);

// How a file transfer ended, as the session saw it.
struct FileTransferEnd {
    long status = 0;                // of the final answer; 0 when none came
    std::string_view statusLine;    // of that answer: "HTTP/1.1 404 Not Found"
    std::string_view contentRange;  // of that answer, as for bodyUseOf
    BodyUse use = BodyUse::Undecided;
    // libcurl ended the transfer without an error; otherwise `failure` says
    // why it stopped, in words (the session's own limits or libcurl's error),
    // and `noAnswer` whether the server could not be reached or its answer
    // did not come or stopped coming.
    bool ranToEnd = false;
    std::string failure;
    bool noAnswer = false;
    bool closed = true;             // the file was closed with its last bytes on disk
    bool writeFailed = false;       // the file refused a piece of the body
    std::uint64_t writeOffset = 0;  // where the next body byte would have gone
};

struct FileTransferOutcome {
    DownloadResult result = DownloadResult::TransferFailed;
    bool removeFile = false;  // what is at the file's path must go
    std::string cause;        // empty for a completed transfer
};

FileTransferOutcome outcomeOf(const FileTransfer& file, const FileTransferEnd& end);

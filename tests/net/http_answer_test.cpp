// What an answer means for a file transfer, decided without a server: each
// kind of request against each answer a server may give it.

#include "net/http_answer.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Lets gtest print a DownloadResult by name in a failed comparison. The array is indexed by the
// enum's value, so its order has to match the order of DownloadResult's enumerators.
void PrintTo(DownloadResult result, std::ostream* out) {
    constexpr const char* names[] = {"Completed",      "TargetOpenFailed", "WriteFailed",
                                     "TransferFailed", "ResumeRefused",    "NoAnswer"};
    *out << names[static_cast<int>(result)];
}

namespace {

// Whole asks for the entire file, Resume continues a file already partly written, and Range asks
// for one piece of it.
enum class Request { Whole, Resume, Range };

// 1000 bytes in all; a resumed file holds the first 400, a piece is bytes
// 100 to 199.
FileTransfer transferFor(Request request) {
    FileTransfer file;
    file.url = "http://127.0.0.1/dayz/a.pbo";
    file.path = "a.pbo";
    file.expectedSize = 1000;
    // Resume expects the body from byte 400 onward. Range asks for bytes 100 to 199 and writes
    // them from offset 100 in the file.
    if (request == Request::Resume) {
        file.resumeFrom = 400;
    } else if (request == Request::Range) {
        file.range = ByteRange{100, 199};
        file.rangeOffset = 100;
    }
    return file;
}

std::uint64_t fileEndAfterBody(const FileTransfer& file) {
    // For a piece, the body ends at rangeOffset plus the piece's length. For Whole and Resume it
    // ends at expectedSize, which is 1000 here.
    return file.range ? file.rangeOffset + file.range->length() : file.expectedSize;
}

// The end the session sees when the body went as `use` says: a body that
// nothing may take stops libcurl at its first byte, any other runs to its
// end; a file to be written from its start is opened again and written.
FileTransferEnd endOf(const FileTransfer& file, BodyUse use) {
    FileTransferEnd end;
    // WriteFromStart is reported as Write because by the end the file has been reopened and
    // written like any other.
    end.use = use == BodyUse::WriteFromStart ? BodyUse::Write : use;
    // Refused and WholeToRange stop at the first byte with libcurl's write-error text, and
    // writeOffset is left unset. Every other use runs to its end, with writeOffset at the file or
    // piece end.
    if (use == BodyUse::Refused || use == BodyUse::WholeToRange) {
        end.failure = "Failed writing received data to disk/application";
    } else {
        end.ranToEnd = true;
        end.writeOffset = fileEndAfterBody(file);
    }
    return end;
}

TEST(HttpAnswerTest, EachRequestTakesOnlyTheAnswerThatFitsIt) {
    struct Case {
        const char* name;
        Request request;
        long status;
        const char* statusLine;
        const char* contentRange;  // the header's value as it came, "" for none
        bool written;              // the body goes into the file
        DownloadResult result;
        bool removed;  // the file at the path is deleted
        const char* cause;
    };
    // In this table a whole-file request takes only a 200. A resume takes a 200, which rewrites
    // the file, or a 206 of exactly bytes 400-999/1000; a mismatched 206 or a 416 is
    // ResumeRefused. A piece takes only the 206 of bytes 100-199. Failed whole and resume
    // transfers remove the file, failed pieces never do.
    const Case cases[] = {
        {"whole: 200", Request::Whole, 200, "HTTP/1.1 200 OK\r\n", "", true,
         DownloadResult::Completed, false, ""},
        {"whole: 206 of the whole file", Request::Whole, 206, "HTTP/1.1 206 Partial Content\r\n",
         " bytes 0-999/1000\r\n", false, DownloadResult::TransferFailed, true,
         "HTTP 206 Partial Content"},
        {"whole: 206 of a part", Request::Whole, 206, "HTTP/1.1 206 Partial Content\r\n",
         " bytes 0-99/1000\r\n", false, DownloadResult::TransferFailed, true,
         "HTTP 206 Partial Content"},
        {"whole: 416", Request::Whole, 416, "HTTP/1.1 416 Range Not Satisfiable\r\n",
         " bytes */1000\r\n", false, DownloadResult::TransferFailed, true,
         "HTTP 416 Range Not Satisfiable"},
        {"whole: 404", Request::Whole, 404, "HTTP/1.1 404 Not Found\r\n", "", false,
         DownloadResult::TransferFailed, true, "HTTP 404 Not Found"},

        {"resume: 200 writes the file again", Request::Resume, 200, "HTTP/1.1 200 OK\r\n", "", true,
         DownloadResult::Completed, false, ""},
        {"resume: 206 of the rest", Request::Resume, 206, "HTTP/1.1 206 Partial Content\r\n",
         " bytes 400-999/1000\r\n", true, DownloadResult::Completed, false, ""},
        {"resume: 206 of another part", Request::Resume, 206, "HTTP/1.1 206 Partial Content\r\n",
         " bytes 0-999/1000\r\n", false, DownloadResult::ResumeRefused, true,
         "the server sent another part of the file than the one asked for "
         "(Content-Range: bytes 0-999/1000)"},
        {"resume: 416", Request::Resume, 416, "HTTP/1.1 416 Range Not Satisfiable\r\n",
         " bytes */1000\r\n", false, DownloadResult::ResumeRefused, true,
         "HTTP 416 Range Not Satisfiable"},
        {"resume: 404", Request::Resume, 404, "HTTP/1.1 404 Not Found\r\n", "", false,
         DownloadResult::TransferFailed, true, "HTTP 404 Not Found"},

        {"range: 200", Request::Range, 200, "HTTP/1.1 200 OK\r\n", "", false,
         DownloadResult::ResumeRefused, false,
         "the server sent the whole file instead of the part asked for"},
        {"range: 206 of the piece", Request::Range, 206, "HTTP/1.1 206 Partial Content\r\n",
         " bytes 100-199/1000\r\n", true, DownloadResult::Completed, false, ""},
        {"range: 206 of another piece", Request::Range, 206, "HTTP/1.1 206 Partial Content\r\n",
         " bytes 100-299/1000\r\n", false, DownloadResult::ResumeRefused, false,
         "the server sent another part of the file than the one asked for "
         "(Content-Range: bytes 100-299/1000)"},
        {"range: 416", Request::Range, 416, "HTTP/1.1 416 Range Not Satisfiable\r\n",
         " bytes */1000\r\n", false, DownloadResult::ResumeRefused, false,
         "HTTP 416 Range Not Satisfiable"},
        {"range: 404", Request::Range, 404, "HTTP/1.1 404 Not Found\r\n", "", false,
         DownloadResult::TransferFailed, false, "HTTP 404 Not Found"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const FileTransfer file = transferFor(row.request);
        // bodyUseOf decides from the request, the status and the raw Content-Range text alone.
        // Write and WriteFromStart are the only uses that put the body in the file.
        const BodyUse use = bodyUseOf(file, row.status, row.contentRange);
        EXPECT_EQ(use == BodyUse::Write || use == BodyUse::WriteFromStart, row.written);

        FileTransferEnd end = endOf(file, use);
        // These are set after endOf because outcomeOf words its causes from them, as in "HTTP 404
        // Not Found" from the status line, or the Content-Range value quoted in a refusal.
        end.status = row.status;
        end.statusLine = row.statusLine;
        end.contentRange = row.contentRange;
        const FileTransferOutcome outcome = outcomeOf(file, end);
        EXPECT_EQ(outcome.result, row.result);
        EXPECT_EQ(outcome.removeFile, row.removed);
        EXPECT_EQ(outcome.cause, row.cause);
    }
}

// What became of the file, or of the transfer, outweighs a good answer (a
// 200, or the 206 of the piece asked for).
TEST(HttpAnswerTest, TheFileAndTheTransferHaveTheirSayToo) {
    struct Case {
        const char* name;
        Request request;
        FileFailure onFailure;
        BodyUse use;
        const char* failure;  // why the transfer stopped; "" when it ran to its end
        bool noAnswer;
        bool closed;
        bool writeFailed;
        std::uint64_t missing;  // bytes the body fell short of the file's or piece's end
        DownloadResult result;
        bool removed;
        const char* cause;
    };
    const char* const refused = "Failed writing received data to disk/application";
    // Each row starts from a good answer and lets one thing go wrong. In "the body stalled",
    // noAnswer is set and 500 bytes are missing, so writeOffset is 1000 - 500 = 500, and the
    // result is NoAnswer with the timeout text as its cause.
    const Case cases[] = {
        {"the disk refused a piece", Request::Whole, FileFailure::Remove, BodyUse::Write, refused,
         false, true, true, 0, DownloadResult::WriteFailed, true,
         "the file could not be written (is the disk full or read-only?)"},
        {"the last bytes were lost at close", Request::Resume, FileFailure::Keep, BodyUse::Write,
         "", false, false, false, 0, DownloadResult::WriteFailed, false,
         "the file could not be finished on disk"},
        {"the file could not be started again", Request::Resume, FileFailure::Remove,
         BodyUse::ReopenFailed, "", false, true, false, 0, DownloadResult::WriteFailed, true,
         "the file could not be written again from its start"},
        {"the body went past the file's limit", Request::Whole, FileFailure::Keep,
         BodyUse::Oversized, refused, false, true, false, 0, DownloadResult::TransferFailed, false,
         "the answer is larger than the file may be"},
        {"the body stalled", Request::Resume, FileFailure::Keep, BodyUse::Write,
         "timed out: no data for 60 s", true, true, false, 500, DownloadResult::NoAnswer, false,
         "timed out: no data for 60 s"},
        {"the connection broke in a piece", Request::Range, FileFailure::Remove, BodyUse::Write,
         "the connection broke", false, true, false, 50, DownloadResult::TransferFailed, false,
         "the connection broke"},
        {"a piece's answer ended short", Request::Range, FileFailure::Keep, BodyUse::Write, "",
         false, true, false, 1, DownloadResult::TransferFailed, false, "HTTP 206 Partial Content"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FileTransfer file = transferFor(row.request);
        // onFailure decides whether a failed file is removed, yet a piece is kept even with
        // Remove, as "the connection broke in a piece" shows.
        file.onFailure = row.onFailure;
        FileTransferEnd end;
        end.status = file.range ? 206 : 200;
        end.statusLine = file.range ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        end.use = row.use;
        // An empty failure text means the transfer ran to its end. Deriving ranToEnd from it keeps
        // the two from disagreeing.
        end.ranToEnd = *row.failure == '\0';
        end.failure = row.failure;
        end.noAnswer = row.noAnswer;
        // closed is false only in "the last bytes were lost at close". With everything else good,
        // that alone makes the result WriteFailed.
        end.closed = row.closed;
        end.writeFailed = row.writeFailed;
        // writeOffset is the file or piece end minus missing. In "a piece's answer ended short",
        // one byte short of the piece end fails the transfer with the status line as its cause,
        // although it ran to its end.
        end.writeOffset = fileEndAfterBody(file) - row.missing;
        const FileTransferOutcome outcome = outcomeOf(file, end);
        EXPECT_EQ(outcome.result, row.result);
        EXPECT_EQ(outcome.removeFile, row.removed);
        EXPECT_EQ(outcome.cause, row.cause);
    }
}

}  // namespace

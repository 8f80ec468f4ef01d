/*
 * Turns an HTTP answer into decisions for a file transfer. bodyUseOf judges the status and
 * Content-Range before the body is written. outcomeOf later joins that judgement with how the
 * transfer ended to give a result, a deletion flag and, for failures, causeOf's words. Whole,
 * resumed and piece transfers take separate branches in both.
 */
#include "net/http_answer.hpp"

#include <optional>

#include "net/content_range.hpp"

namespace {

// Without blanks before, nor blanks and line ends after.
std::string_view trimmed(std::string_view text) {
    // Leading spaces are dropped, and so are trailing spaces, CR and LF; a text made only of those
    // gives an empty result.
    const auto last = text.find_last_not_of("\r\n ");
    if (last == std::string_view::npos) {
        return {};
    }
    const auto first = text.find_first_not_of(' ');
    return text.substr(first, last + 1 - first);
}

// A write problem outranks a network one: a file not closed, a refused write or a failed reopen
// all count as WriteFailed.
DownloadResult failedAs(const FileTransferEnd& end) {
    if (!end.closed || end.writeFailed || end.use == BodyUse::ReopenFailed) {
        return DownloadResult::WriteFailed;
    }
    return end.noAnswer ? DownloadResult::NoAnswer : DownloadResult::TransferFailed;
}

// A piece is written beside the others: only that piece's answer counts, and
// the file stays whatever happens.
DownloadResult pieceResult(const FileTransfer& file, const FileTransferEnd& end) {
    if (end.use == BodyUse::Refused || end.use == BodyUse::WholeToRange || end.status == 416) {
        return DownloadResult::ResumeRefused;
    }
    // A piece is complete only once its last byte is written: a piece at offset 1000 that is 500
    // bytes long needs writeOffset 1500.
    const std::uint64_t pieceEnd = file.rangeOffset + file.range->length();
    if (end.ranToEnd && end.closed && end.use == BodyUse::Write && end.writeOffset == pieceEnd) {
        return DownloadResult::Completed;
    }
    return failedAs(end);
}

std::string causeOf(const FileTransferEnd& end) {
    switch (end.use) {
        case BodyUse::Refused:
            // The header's trailing CR LF is cut from the quoted value.
            return "the server sent another part of the file than the one asked for "
                   "(Content-Range:" +
                   std::string(
                       end.contentRange.substr(0, end.contentRange.find_last_not_of("\r\n") + 1)) +
                   ")";
        case BodyUse::WholeToRange:
            return "the server sent the whole file instead of the part asked for";
        case BodyUse::ReopenFailed:
            return "the file could not be written again from its start";
        case BodyUse::Oversized:
            return "the answer is larger than the file may be";
        default:
            break;
    }
    // After the body-use cases, the checks go from disk to network to status.
    if (end.writeFailed) {
        return "the file could not be written (is the disk full or read-only?)";
    }
    if (!end.ranToEnd) {
        return end.failure;
    }
    if (end.status != 200) {
        return httpStatusCause(end.status, end.statusLine);
    }
    return "the file could not be finished on disk";
}

}  // namespace

std::string httpStatusCause(long status, std::string_view statusLine) {
    std::string cause = "HTTP " + std::to_string(status);
    // "HTTP/1.1 404 Not Found": the reason follows the second blank.
    statusLine = trimmed(statusLine);
    // "HTTP/1.1 404 Not Found" gives "HTTP 404 Not Found", while "HTTP/2 404" has no second blank
    // and gives "HTTP 404".
    const auto first = statusLine.find(' ');
    if (first != std::string_view::npos) {
        const auto second = statusLine.find(' ', first + 1);
        if (second != std::string_view::npos) {
            const std::string_view reason = trimmed(statusLine.substr(second + 1));
            if (!reason.empty()) {
                cause += " ";
                cause += reason;
            }
        }
    }
    return cause;
}

BodyUse bodyUseOf(const FileTransfer& file, long status, std::string_view contentRange) {
    if (file.range) {
        if (status == 206) {
            // Only the exact bytes asked for, with the expected file size as the total, are
            // written.
            const ContentRange asked{file.range->first, file.range->last, file.expectedSize};
            return parseContentRange(contentRange) == asked ? BodyUse::Write : BodyUse::Refused;
        }
        return status == 200 ? BodyUse::WholeToRange : BodyUse::Discard;
    }
    if (status == 200) {
        // A full 200 answer to a resume means the file is rewritten from its start.
        return file.resumeFrom > 0 ? BodyUse::WriteFromStart : BodyUse::Write;
    }
    if (status == 206 && file.resumeFrom > 0) {
        return isRestOfFile(contentRange, file.resumeFrom, file.expectedSize) ? BodyUse::Write
                                                                              : BodyUse::Refused;
    }
    // A 206 without a resume, or any other status, is read and dropped.
    return BodyUse::Discard;
}

FileTransferOutcome outcomeOf(const FileTransfer& file, const FileTransferEnd& end) {
    FileTransferOutcome outcome;
    // Piece transfers never set removeFile.
    if (file.range) {
        outcome.result = pieceResult(file, end);
    } else if (file.resumeFrom > 0 && (end.status == 416 || end.use == BodyUse::Refused)) {
        // The partial file is of no use with this server's version of the file.
        outcome.result = DownloadResult::ResumeRefused;
        outcome.removeFile = true;
    } else if (end.ranToEnd && end.closed && end.use == BodyUse::Write) {
        outcome.result = DownloadResult::Completed;
    } else {
        outcome.result = failedAs(end);
        // Other failures delete the file only under the transfer's Remove policy.
        outcome.removeFile = file.onFailure == FileFailure::Remove;
    }
    if (outcome.result != DownloadResult::Completed) {
        outcome.cause = causeOf(end);
    }
    return outcome;
}

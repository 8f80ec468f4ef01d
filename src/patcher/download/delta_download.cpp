/*
 * Drives one delta update as a small state machine fed by the session's finished transfers: start
 * asks for the block map, transferFinished hands the map's end to mapArrived and each range's end
 * to startRanges, and complete builds the new file once the last range is in. mapArrived runs
 * findLocalBlocks and missingRanges and sizes the side file that takes the missing bytes;
 * startRanges packs each range at the next offset there, in file order, the order writeFromBlocks
 * reads them back. A failure only sets Failed with a cause; discard then cancels and removes the
 * side files.
 */
#include "patcher/download/delta_download.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <span>
#include <system_error>

#include "patcher/download/block_match.hpp"
#include "patcher/tree/block_map.hpp"

namespace {

// The longest map a file of `size` bytes can have: the map's transfer never
// writes more.
std::uint64_t longestMapOf(std::uint64_t size) {
    // Shifts are tried from the smallest up and the first length blockMapLength gives is taken, at
    // the largest strong checksum; when no shift gives one, only the header is allowed.
    for (unsigned shift = minBlockShift; shift <= maxBlockShift; ++shift) {
        if (const auto length = blockMapLength(size, shift, maxStrongBytes)) {
            return *length;
        }
    }
    return blockMapHeaderBytes;
}

const char* resultText(DownloadResult result) {
    switch (result) {
        case DownloadResult::ResumeRefused:
            return "the server did not send the part asked for";
        case DownloadResult::NoAnswer:
            return "the server did not answer";
        case DownloadResult::TargetOpenFailed:
        case DownloadResult::WriteFailed:
            return "the file could not be written";
        default:
            return "the transfer failed";
    }
}

}  // namespace

void DeltaDownload::start(HttpSession& session) {
    FileTransfer transfer;
    transfer.url = setup_.mapUrl;
    transfer.path = setup_.files.map;
    // The map's transfer may write no more than the longest map the listed size allows.
    transfer.sizeLimit = longestMapOf(setup_.size);
    transfer.onBodyWritten = [this](std::uint64_t, std::span<const char> bytes) {
        countWritten(mapReceived_, bytes.size());
    };
    transfer.options = setup_.options;
    // Until the map names the missing ranges, the whole listed size is what the delta is expected
    // to fetch.
    toFetch_ = setup_.size;
    mapTransfer_ = session.start(std::move(transfer));
}

bool DeltaDownload::owns(TransferId id) const {
    // Once the map is in, ranges still in flight stay owned even after a failure, so their ends
    // still reach transferFinished, which ignores them.
    if (state_ == State::FetchingMap) {
        return id == mapTransfer_;
    }
    return std::any_of(inFlight_.begin(), inFlight_.end(),
                       [id](const Range& range) { return range.transfer == id; });
}

void DeltaDownload::transferFinished(HttpSession& session, TransferId id, DownloadResult result) {
    if (state_ == State::FetchingMap) {
        if (result != DownloadResult::Completed) {
            fail(std::string("no block map: ") + resultText(result));
            return;
        }
        mapArrived(session);
        return;
    }
    const auto range = std::find_if(inFlight_.begin(), inFlight_.end(),
                                    [id](const Range& each) { return each.transfer == id; });
    if (range == inFlight_.end() || state_ != State::FetchingRanges) {
        return;
    }
    const ByteRange bytes = range->bytes;
    inFlight_.erase(range);
    if (result != DownloadResult::Completed) {
        fail("bytes " + std::to_string(bytes.first) + "-" + std::to_string(bytes.last) + ": " +
             resultText(result));
        return;
    }
    // The range's received count leaves with the erase and its length joins rangeBytesDone_, so
    // fetchedBytes keeps counting those bytes.
    rangeBytesDone_ += bytes.length();
    startRanges(session);
}

void DeltaDownload::mapArrived(HttpSession& session) {
    std::string bytes;
    {
        std::ifstream in(setup_.files.map, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ignored;
    // The map's bytes are in memory now; its file is removed whether or not they parse.
    std::filesystem::remove(setup_.files.map, ignored);
    std::string error;
    const std::optional<BlockMap> map = parseBlockMap(bytes, setup_.size, error);
    if (!map) {
        fail("the block map is unusable: " + error);
        return;
    }
    auto sources = findLocalBlocks(*map, setup_.oldFile, error);
    if (!sources) {
        fail("the old file could not be read: " + error);
        return;
    }
    missing_ = missingRanges(*map, *sources);
    map_ = std::move(*map);
    sources_ = std::move(*sources);
    // From here the total is the map plus the missing bytes: a 2000 byte map and ranges 0-99 and
    // 300-349 give 2150.
    toFetch_ = bytes.size();
    std::uint64_t missingBytes = 0;
    for (const ByteRange& range : missing_) {
        missingBytes += range.length();
    }
    toFetch_ += missingBytes;
    // The missing ranges are kept one after the other in a file of their
    // own; the new file is then written once, from its first byte.
    std::error_code made;
    { std::ofstream create(setup_.files.fetched, std::ios::binary | std::ios::trunc); }
    // Sized up front so each range writes at its own offset; with no range missing the file is
    // empty and startRanges completes at once.
    std::filesystem::resize_file(setup_.files.fetched, missingBytes, made);
    if (made) {
        fail('\'' + setup_.files.fetched.string() + "' could not be made: " + made.message());
        return;
    }
    state_ = State::FetchingRanges;
    startRanges(session);
}

void DeltaDownload::complete() {
    std::string error;
    auto digests = writeFromBlocks(map_, sources_, setup_.oldFile, setup_.files.fetched,
                                   setup_.files.built, error, setup_.digests);
    // Map and sources are freed and the fetched file removed whether or not the write succeeded.
    map_ = {};
    sources_ = {};
    std::error_code ignored;
    std::filesystem::remove(setup_.files.fetched, ignored);
    if (!digests) {
        fail(error);
        return;
    }
    digests_ = std::move(*digests);
    state_ = State::Assembled;
}

void DeltaDownload::startRanges(HttpSession& session) {
    while (state_ == State::FetchingRanges && inFlight_.size() < setup_.rangesInFlight &&
           nextRange_ < missing_.size()) {
        Range& range = inFlight_.emplace_back();
        range.bytes = missing_[nextRange_++];
        // Ranges follow one another in missing_ order: for 0-99 and 300-349, the second is written
        // at offset 100.
        const std::uint64_t offset = fetchedOffset_;
        fetchedOffset_ += range.bytes.length();
        FileTransfer transfer;
        transfer.url = setup_.fileUrl;
        transfer.path = setup_.files.fetched;
        transfer.range = range.bytes;
        transfer.rangeOffset = offset;
        transfer.expectedSize = setup_.size;
        // The callback holds the list element's address, which stays valid while the transfer runs
        // because inFlight_ is a std::list.
        transfer.onBodyWritten = [this, &range](std::uint64_t, std::span<const char> bytes) {
            countWritten(range.received, bytes.size());
        };
        transfer.options = setup_.options;
        range.transfer = session.start(std::move(transfer));
    }
    // The only place complete is called: no range left to start and none running.
    if (state_ == State::FetchingRanges && inFlight_.empty() && nextRange_ == missing_.size()) {
        complete();
    }
}

void DeltaDownload::countWritten(std::atomic<std::uint64_t>& own, std::size_t bytes) {
    own.fetch_add(bytes, std::memory_order_relaxed);
    if (setup_.totalBytes != nullptr) {
        setup_.totalBytes->fetch_add(bytes, std::memory_order_relaxed);
    }
}

std::uint64_t DeltaDownload::fetchedBytes() const {
    std::uint64_t bytes = mapReceived_.load(std::memory_order_relaxed) + rangeBytesDone_;
    for (const Range& range : inFlight_) {
        bytes += range.received.load(std::memory_order_relaxed);
    }
    return bytes;
}

// The state is left as it is; all three side files go, the built one included.
void DeltaDownload::discard(HttpSession& session) {
    if (state_ == State::FetchingMap) {
        session.cancel(mapTransfer_);
    }
    for (const Range& range : inFlight_) {
        session.cancel(range.transfer);
    }
    inFlight_.clear();
    std::error_code ignored;
    std::filesystem::remove(setup_.files.map, ignored);
    std::filesystem::remove(setup_.files.fetched, ignored);
    std::filesystem::remove(setup_.files.built, ignored);
}

void DeltaDownload::fail(std::string cause) {
    // Ranges still in flight run until discard ends them.
    state_ = State::Failed;
    cause_ = std::move(cause);
}

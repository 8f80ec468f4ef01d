#pragma once
// One file updated from the version the player has: its block map is
// fetched, the old file is searched for every block of the new version,
// only the missing byte ranges are asked for (adjacent ones merged, several
// in flight over the session's connections) into a side file of the
// partial, and the new version is then written beside it from both. It
// ends Assembled (the file stands complete, with the digest of its bytes,
// for the caller to verify and put in place as a whole download) or Failed
// with a cause in words, after which the caller downloads the file whole. Moves only inside
// the caller's calls, on the thread that owns the session; the search and
// the copy run there too.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "net/http_session.hpp"
#include "patcher/digest/file_digest.hpp"
#include "patcher/tree/block_map.hpp"
#include "patcher/tree/files_in_progress.hpp"

class DeltaDownload {
public:
    enum class State { FetchingMap, FetchingRanges, Assembled, Failed };

    struct Setup {
        std::string mapUrl;
        std::string fileUrl;
        std::filesystem::path oldFile;  // the version the player has
        DeltaSideFiles files;           // the map, the fetched ranges, the new version
        std::uint64_t size = 0;         // listed
        std::size_t rangesInFlight = 1;
        DigestSet digests = DigestSet::Md5;  // what the verification needs
        TransferOptions options;
        // Grows by every byte written, the map's included: the body of an
        // error answer is no part of the file.
        std::atomic<std::uint64_t>* totalBytes = nullptr;
    };

    explicit DeltaDownload(Setup setup) : setup_(std::move(setup)) {}
    DeltaDownload(const DeltaDownload&) = delete;
    DeltaDownload& operator=(const DeltaDownload&) = delete;

    // Asks for the map.
    void start(HttpSession& session);

    // Whether the transfer is one of this download's.
    bool owns(TransferId id) const;

    // A transfer of this download finished. Finding the local blocks runs
    // here once the map is in.
    void transferFinished(HttpSession& session, TransferId id, DownloadResult result);

    State state() const { return state_; }
    const std::string& cause() const { return cause_; }
    const std::filesystem::path& built() const { return setup_.files.built; }
    // Of the built file, once Assembled.
    const FileDigests& digests() const { return digests_; }

    // Bytes received so far, the map's included, and what the whole delta
    // will have fetched once the ranges are known (the listed size before).
    std::uint64_t fetchedBytes() const;
    std::uint64_t bytesToFetch() const { return toFetch_; }

    // Ends the transfers still running and removes the map, the fetched
    // ranges and the built file.
    void discard(HttpSession& session);

private:
    struct Range {
        TransferId transfer = 0;
        ByteRange bytes;
        std::atomic<std::uint64_t> received{0};
    };

    void mapArrived(HttpSession& session);
    void startRanges(HttpSession& session);
    void complete();
    void fail(std::string cause);
    // Counts bytes written to the map or the fetched ranges.
    void countWritten(std::atomic<std::uint64_t>& own, std::size_t bytes);

    Setup setup_;
    State state_ = State::FetchingMap;
    std::string cause_;
    TransferId mapTransfer_ = 0;
    std::atomic<std::uint64_t> mapReceived_{0};
    BlockMap map_;
    std::vector<std::int64_t> sources_;  // per block: where the old file has it
    FileDigests digests_;
    std::vector<ByteRange> missing_;
    std::size_t nextRange_ = 0;
    std::list<Range> inFlight_;  // stable addresses: transfers count into them
    std::uint64_t rangeBytesDone_ = 0;
    std::uint64_t fetchedOffset_ = 0;  // where the next range goes in files.fetched
    std::uint64_t toFetch_ = 0;
};

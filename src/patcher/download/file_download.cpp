#include "patcher/download/file_download.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <system_error>

#include "net/http_session.hpp"
#include "patcher/current_file_progress.hpp"
#include "patcher/digest/arriving_digest_threads.hpp"
#include "patcher/digest/file_digest_threads.hpp"
#include "patcher/download/delta_download.hpp"
#include "patcher/download/partial_files.hpp"
#include "patcher/download/verification_failure.hpp"
#include "patcher/patcher.hpp"
#include "patcher/tree/files_in_progress.hpp"
#include "patcher/tree/listed_path.hpp"
#include "patcher/tree/update_tree.hpp"
#include "platform/durable_file.hpp"
#include "platform/open_file.hpp"
#include "platform/replace_file.hpp"
#include "util/file_system.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long the loop waits at most between looks at its transfers: the stall
// limit of each one is judged there.
constexpr auto longestWait = 100ms;

// How long a verified file waits at most for the flush that puts its bytes
// on the disk before its rename: one flush covers every file verified
// meanwhile, where one flush per file would cost more than the transfers.
constexpr auto flushInterval = 500ms;

// Whether the game file could be replaced, found out before the server is
// asked: its folders can be made, no folder or special file stands at its
// name, and a file there can be opened for writing (one the game holds open
// cannot; a read-only mark is cleared first). A link there is replaced by the
// rename, never written through.
bool canReplace(const std::filesystem::path& target) {
    createDirectories(target);
    std::error_code error;
    if (!std::filesystem::is_directory(target.parent_path(), error)) {
        return false;
    }
    const auto status = std::filesystem::symlink_status(target, error);
    if (std::filesystem::is_symlink(status) || !std::filesystem::exists(status)) {
        return true;
    }
    if (!std::filesystem::is_regular_file(status)) {
        return false;
    }
    allowReplacing(target);
    std::FILE* file = openFile(target, "r+b");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

// Bytes of the partial that may be continued: 0 when there is none, and
// whatever is not a plain file at its name is removed first.
std::uint64_t partialLength(const std::filesystem::path& partial) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(partial, error);
    if (!std::filesystem::exists(status)) {
        return 0;
    }
    if (!std::filesystem::is_regular_file(status)) {
        std::filesystem::remove_all(partial, error);
        return 0;
    }
    const std::uintmax_t length = std::filesystem::file_size(partial, error);
    return error ? 0 : length;
}

void discard(const std::filesystem::path& partial) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
}

void markFailed(ChecksumEntry& entry, const char* reason) {
    entry.failed = true;
    entry.errorText = reason;
}

// Answers that say the server does not have the file: it will not have it
// half a second later either.
bool isMissingFile(long httpStatus) {
    return httpStatus == 404 || httpStatus == 410;
}

// A transfer the link cut, as opposed to an answer that was wrong: nothing
// came at all (refused, unreachable, silent), or a file's body stopped short
// after it grew the partial. A body that crawled or stalled, or ran past the
// file, is the server's answer and costs an attempt, like an error page; so
// does a cut that left the partial no longer than before, so that every cut
// that costs nothing brings the file closer to its end.
bool cutByTheLink(DownloadResult result, long httpStatus, std::uint64_t bodyBytes,
                  bool partialGrew) {
    switch (result) {
        case DownloadResult::NoAnswer:
            return bodyBytes == 0;
        case DownloadResult::TransferFailed:
            return (httpStatus == 200 || httpStatus == 206) && partialGrew;
        default:
            return false;
    }
}

std::string durationText(std::chrono::milliseconds length) {
    return length.count() % 1000 == 0 ? std::to_string(length.count() / 1000) + " s"
                                      : std::to_string(length.count()) + " ms";
}

// One file that needs an update, from its first attempt to its end.
struct FileJob {
    // Verified: waits for the next flush; Flushing: its bytes are being put
    // on the disk, and it is renamed into place once they are.
    enum class Stage { Delta, Transferring, Verifying, Pausing, Verified, Flushing, Done };

    std::size_t index = 0;
    ChecksumEntry* entry = nullptr;
    std::string url;
    std::filesystem::path target;
    std::filesystem::path partial;
    int attempts = 0;
    DownloadProblems problems;  // of this file's attempts
    // The digest of the last download that verified wrong: the same wrong
    // digest twice means the server serves another file.
    std::string wrongDigest;
    Stage stage = Stage::Transferring;
    TransferId transfer = 0;
    Clock::time_point pauseEnd;
    std::atomic<std::uint64_t> bytes{0};  // of the partial, as the transfer writes it
    FilesInFlight::Ticket ticket = FilesInFlight::none;
    std::size_t lane = 0;  // of the digest of its arriving bytes
    // The update from the player's old version, tried once before the
    // first whole download; any trouble falls back to that download.
    std::unique_ptr<DeltaDownload> delta;
    bool deltaTried = false;
    // A download that did not verify is asked for once more within its
    // attempt, past any cache; later attempts keep asking the server.
    bool pastCaches = false;
    // The server answered the last attempt that the file is not there.
    bool missing = false;
    // Transfers the link cut in a row that brought no byte: the wait before
    // the next one grows with them.
    int quietCuts = 0;
    std::uint64_t resumedFrom = 0;  // bytes of the partial the transfer continues
    // Why the last attempt failed, in words: the observer's cause when the
    // file gives up.
    std::string cause;
};

class DownloadPhase {
public:
    DownloadPhase(Patcher& patcher, HttpSession& session, const std::filesystem::path& gameFolder,
                  const std::string& serverRoot, std::vector<ChecksumEntry>& entries)
        : patcher_(patcher),
          session_(session),
          gameFolder_(gameFolder),
          serverRoot_(serverRoot),
          entries_(entries),
          connections_(std::max<std::size_t>(1, patcher.environment.downloadConnections)),
          progress_(patcher),
          signed_(patcher.environment.trust.enabled()),
          lanes_(
              connections_, [&session] { session.wakeUp(); }, 16u << 20, digestSet()),
          digests_(
              connections_, [&session] { session.wakeUp(); }, digestSet()) {
        // The session's reports carry what the phase's own results do not:
        // the answer's status and the cause in words.
        session_.setObserver([this](const TransferReport& report) { transferReported(report); });
        std::uint64_t toFetch = 0;
        for (const ChecksumEntry& entry : entries_) {
            toFetch += entry.needsUpdate ? entry.size : 0;
        }
        progress_.expect(toFetch);
    }

    ~DownloadPhase() { session_.setObserver(patcher_.environment.observer.transferFinished); }
    DownloadPhase(const DownloadPhase&) = delete;
    DownloadPhase& operator=(const DownloadPhase&) = delete;

    DownloadProblems run() {
        for (;;) {
            placeFlushed();
            jobs_.remove_if([](const FileJob& job) { return job.stage == FileJob::Stage::Done; });
            startFiles();
            if (jobs_.empty()) {
                break;
            }
            if (activeJobs() == 0) {
                waitForFlush();
                continue;
            }
            const std::vector<FinishedTransfer> finished = session_.advance(nextWait());
            noteBytesHeard();
            for (const FinishedTransfer& transfer : finished) {
                if (FileJob* job = jobWithTransfer(transfer.id)) {
                    transferFinished(*job, transfer.result);
                } else if (FileJob* deltaJob = jobWithDelta(transfer.id)) {
                    deltaTransferFinished(*deltaJob, transfer.id, transfer.result);
                }
            }
            for (auto& [index, digest] : lanes_.takeDone()) {
                if (FileJob* job = jobAt(index)) {
                    arrivingDigest(*job, digest);
                }
            }
            for (auto& [index, digest] : digests_.takeDone()) {
                if (FileJob* job = jobAt(index)) {
                    verified(*job, digest);
                }
            }
            for (FileJob& job : jobs_) {
                if (job.stage == FileJob::Stage::Pausing &&
                    (failed_ || Clock::now() >= job.pauseEnd)) {
                    nextAttempt(job);
                }
                if (job.stage == FileJob::Stage::Transferring) {
                    progress_.setDone(job.ticket, job.bytes.load(std::memory_order_relaxed));
                } else if (job.stage == FileJob::Stage::Delta) {
                    progress_.setDone(job.ticket, job.delta->fetchedBytes());
                } else {
                    // No transfer of it runs: another file may be named.
                    progress_.end(job.ticket);
                }
            }
            startFlush(FlushNow::No);
        }
        flushFolders();
        patcher_.fileBytesFetched.fetch_add(patcher_.phaseBytes.load());
        if (failed_) {
            DownloadProblems problems = failed_->problems;
            problems.local = problems.local || failedLocally_;
            return problems;
        }
        return {failedLocally_, failedLocally_};
    }

private:
    // Starts files in list order while a connection is free. An entry whose
    // game file or partial is in use by a file in flight (the same path, or
    // the same content, listed twice) waits for it, so that the later line
    // still has the last word.
    void startFiles() {
        while (!failed_ && activeJobs() < connections_ && next_ < entries_.size()) {
            ChecksumEntry& entry = entries_[next_];
            if (!entry.needsUpdate) {
                // Marks of the check are cleared on every entry the phase passes.
                entry.failed = false;
                ++next_;
                continue;
            }
            FileJob candidate;
            candidate.target = localPathOf(gameFolder_, entry.path);
            candidate.partial = partialPathOf(gameFolder_, entry);
            if (inUse(candidate)) {
                // A verified file that holds the name goes in place first.
                startFlush(FlushNow::Yes);
                return;
            }
            entry.failed = false;
            if (observer().fileStarted) {
                observer().fileStarted(entry.path, entry.size);
            }
            progress_.leaveWaiting(entry.size);
            FileJob& job = jobs_.emplace_back();
            job.index = next_;
            job.entry = &entry;
            job.url = remoteUrlOf(serverRoot_, entry.path);
            job.target = std::move(candidate.target);
            job.partial = std::move(candidate.partial);
            job.lane = freeLane();
            lanes_.begin(job.lane);
            ++next_;
            beginAttempt(job);
        }
    }

    // A signed release vouches for each file by its SHA-256 besides the MD5.
    DigestSet digestSet() const { return signed_ ? DigestSet::Md5AndSha256 : DigestSet::Md5; }

    // The lowest lane no file in flight holds; there are as many as files
    // may be in flight.
    std::size_t freeLane() const {
        std::size_t lane = 0;
        while (std::any_of(jobs_.begin(), std::prev(jobs_.end()),
                           [&](const FileJob& job) { return isActive(job) && job.lane == lane; })) {
            ++lane;
        }
        return lane;
    }

    bool inUse(const FileJob& candidate) const {
        return std::any_of(jobs_.begin(), jobs_.end(), [&](const FileJob& job) {
            return job.target == candidate.target || job.partial == candidate.partial;
        });
    }

    void beginAttempt(FileJob& job) {
        ++job.attempts;
        const ChecksumEntry& entry = *job.entry;
        if (signed_ && entry.sha256.empty()) {
            // No download of it could ever be vouched for: none is made.
            job.ticket = progress_.show(entry.path, entry.size, 0);
            job.problems.download = true;
            markFailed(*job.entry, "verification failed");
            job.cause = entry.path + ": its line of the checksum list has no SHA-256";
            refuse(patcher_, job.cause);
            giveUp(job, Cause::Download);
            return;
        }
        if (!canReplace(job.target) || !preparePartialFolder(gameFolder_)) {
            job.ticket = progress_.show(entry.path, entry.size, 0);
            job.problems.download = true;
            job.problems.local = true;
            markFailed(*job.entry, "downloading unsuccessful");
            job.cause = job.target.string() + ": the file cannot be written here";
            attemptFailed(job, Pause::Yes, Cause::Local);
            return;
        }
        if (!job.deltaTried && deltaWorthTrying(job)) {
            beginDelta(job);
            return;
        }
        beginWholeDownload(job);
    }

    // A large file whose old version is here and whose whole download has
    // not begun: its changed blocks may cost far less than the file.
    bool deltaWorthTrying(const FileJob& job) const {
        const ChecksumEntry& entry = *job.entry;
        if (entry.size < patcher_.environment.blockMapThreshold || !entry.digest.canVerify() ||
            partialLength(job.partial) > 0) {
            return false;
        }
        std::error_code error;
        const auto status = std::filesystem::symlink_status(job.target, error);
        return std::filesystem::is_regular_file(status) &&
               std::filesystem::file_size(job.target, error) > 0 && !error;
    }

    void beginDelta(FileJob& job) {
        const ChecksumEntry& entry = *job.entry;
        job.deltaTried = true;
        DeltaDownload::Setup setup;
        setup.mapUrl =
            serverRoot_ + std::string(UpdateTree::blockMapsFolder) + "/" + entry.digest.str();
        setup.fileUrl = job.url;
        setup.oldFile = job.target;
        setup.files = deltaSideFilesOf(gameFolder_, entry);
        setup.size = entry.size;
        setup.rangesInFlight = connections_;
        setup.digests = digestSet();
        setup.options = patcher_.environment.transfer;
        setup.totalBytes = &patcher_.phaseBytes;
        job.delta = std::make_unique<DeltaDownload>(std::move(setup));
        job.stage = FileJob::Stage::Delta;
        job.ticket = progress_.show(entry.path, entry.size, 0);
        job.delta->start(session_);
    }

    void deltaTransferFinished(FileJob& job, TransferId id, DownloadResult result) {
        DeltaDownload& delta = *job.delta;
        const bool mapWasComing = delta.state() == DeltaDownload::State::FetchingMap;
        delta.transferFinished(session_, id, result);
        if (mapWasComing && delta.state() == DeltaDownload::State::FetchingRanges) {
            progress_.setTotal(job.ticket, delta.bytesToFetch());
        }
        progress_.setDone(job.ticket, delta.fetchedBytes());
        if (delta.state() == DeltaDownload::State::Failed) {
            fallBack(job, delta.cause());
        } else if (delta.state() == DeltaDownload::State::Assembled) {
            job.stage = FileJob::Stage::Verifying;
            verified(job, delta.digests());
        }
    }

    // Within the same attempt: the trouble was with the delta, not the file.
    void fallBack(FileJob& job, const std::string& cause) {
        if (patcher_.environment.observer.deltaFellBack) {
            patcher_.environment.observer.deltaFellBack(job.entry->path, cause);
        }
        job.delta->discard(session_);
        job.delta.reset();
        progress_.end(job.ticket);
        beginWholeDownload(job);
    }

    void beginWholeDownload(FileJob& job) {
        const ChecksumEntry& entry = *job.entry;
        std::uint64_t length = partialLength(job.partial);
        if (length > entry.size) {
            discard(job.partial);
            length = 0;
        }
        job.bytes.store(length);
        lanes_.continueFrom(job.lane, length);
        job.ticket = progress_.show(entry.path, entry.size, length);
        if (length > 0 && length == entry.size) {
            // Complete already (a run ended before its rename): no request.
            verify(job);
            return;
        }
        FileTransfer transfer;
        transfer.url = job.url;
        transfer.path = job.partial;
        transfer.resumeFrom = length;
        job.resumedFrom = length;
        transfer.expectedSize = entry.size;
        transfer.sizeLimit = entry.size;
        transfer.onFailure = FileFailure::Keep;
        // Only bytes written to the partial count, in the file's progress
        // and the phase's: never the body of an error answer.
        transfer.onBodyWritten = [this, &job](std::uint64_t offset, std::span<const char> bytes) {
            job.bytes.store(offset + bytes.size(), std::memory_order_relaxed);
            patcher_.phaseBytes.fetch_add(bytes.size(), std::memory_order_relaxed);
            lanes_.add(job.lane, offset, bytes);
        };
        transfer.options = patcher_.environment.transfer;
        if (job.pastCaches) {
            transfer.options.cachedCopy = CachedCopy::Refused;
        }
        job.stage = FileJob::Stage::Transferring;
        job.transfer = session_.start(std::move(transfer));
    }

    // Kept for the file whose transfer it was, until its result is handled.
    void transferReported(const TransferReport& report) {
        if (report.completed() ||
            (report.httpStatus != 0 && report.result != DownloadResult::NoAnswer)) {
            lastHeard_ = Clock::now();
        }
        if (report.completed()) {
            answers_.erase(report.url);
        } else {
            answers_[report.url] = {report.httpStatus, report.cause, report.bytes};
        }
        if (observer().transferFinished) {
            observer().transferFinished(report);
        }
    }

    void transferFinished(FileJob& job, DownloadResult result) {
        progress_.setDone(job.ticket, job.bytes.load(std::memory_order_relaxed));
        progress_.end(job.ticket);
        job.missing = false;
        Answer answer;
        if (const auto found = answers_.find(job.url);
            found != answers_.end() && result != DownloadResult::Completed) {
            answer = found->second;
            job.missing = isMissingFile(answer.httpStatus);
            job.cause = job.url + ": " + answer.cause;
            answers_.erase(found);
        }
        if (result == DownloadResult::Completed) {
            verify(job);
            return;
        }
        job.problems.download = true;
        const bool local =
            result == DownloadResult::TargetOpenFailed || result == DownloadResult::WriteFailed;
        if (local) {
            job.problems.local = true;
        }
        if (result == DownloadResult::WriteFailed) {
            // What did fit would only hold the space the other files need.
            discard(job.partial);
        }
        markFailed(*job.entry, "downloading unsuccessful");
        if (local) {
            // A full disk or a refused file stays so: another attempt would
            // only fetch the same bytes again.
            giveUp(job, Cause::Local);
            return;
        }
        // Grown by the body: a 200 to a range request writes the file again.
        const bool partialGrew = job.bytes.load(std::memory_order_relaxed) > job.resumedFrom &&
                                 (answer.httpStatus == 206 || job.resumedFrom == 0);
        if (cutByTheLink(result, answer.httpStatus, answer.bytes, partialGrew)) {
            linkCut(job, partialGrew);
            return;
        }
        attemptFailed(job, Pause::Yes, Cause::Download);
    }

    // The link, not the file, failed: the attempt is given back, and the
    // file tries again, continuing its partial, after a wait that grows while
    // the link stays down. Once the server has answered nothing for the
    // silence limit it is given up: another server may answer.
    void linkCut(FileJob& job, bool broughtBytes) {
        const PatcherEnvironment& environment = patcher_.environment;
        if (Clock::now() - lastHeard_ >= environment.serverSilenceLimit) {
            job.cause += " (nothing from the server for " +
                         durationText(environment.serverSilenceLimit) + ")";
            giveUp(job, Cause::Download);
            return;
        }
        if (failed_) {
            stopped(job);
            return;
        }
        --job.attempts;
        job.quietCuts = broughtBytes ? 0 : std::min(job.quietCuts + 1, 30);
        const auto pause = std::min<std::chrono::milliseconds>(
            environment.retryPause * (1 << job.quietCuts), environment.longestRetryPause);
        job.stage = FileJob::Stage::Pausing;
        job.pauseEnd = Clock::now() + pause;
    }

    // Bytes arriving for any file are an answer of the server.
    void noteBytesHeard() {
        const std::uint64_t bytes = patcher_.phaseBytes.load(std::memory_order_relaxed);
        if (bytes != bytesHeard_) {
            bytesHeard_ = bytes;
            lastHeard_ = Clock::now();
        }
    }

    // The digest of the bytes as they arrived when it covers them all, else
    // the partial is read again.
    void verify(FileJob& job) {
        job.stage = FileJob::Stage::Verifying;
        lanes_.finish(job.lane, job.index, job.entry->size);
    }

    void arrivingDigest(FileJob& job, const FileDigests& digests) {
        if (digests.md5.empty()) {
            digests_.submit(job.index, job.partial);
            return;
        }
        verified(job, digests);
    }

    // In a signed release the download must also have the listed SHA-256.
    bool sha256Matches(const FileJob& job, const FileDigests& digests) {
        if (!signed_ || digests.sha256 == job.entry->sha256) {
            return true;
        }
        refuse(patcher_, job.url + ": its SHA-256 " + digests.sha256 + " is not " +
                             job.entry->sha256 + ", the one the checksum list names");
        return false;
    }

    const RunObserver& observer() const { return patcher_.environment.observer; }

    void verified(FileJob& job, const FileDigests& digests) {
        ChecksumEntry& entry = *job.entry;
        const std::string& digest = digests.md5;
        if (job.delta && (digest != entry.digest || (signed_ && digests.sha256 != entry.sha256))) {
            fallBack(job, digest.empty() ? "the file built from blocks could not be read back"
                                         : "the file built from blocks did not verify");
            return;
        }
        if (digest.empty()) {
            job.problems.download = true;
            job.problems.local = true;
            markFailed(entry, "failed to open for verification");
            job.cause = job.partial.string() + ": the download could not be read back";
            discard(job.partial);
            attemptFailed(job, Pause::No, Cause::Local);
            return;
        }
        if (!entry.digest.canVerify() || digest != entry.digest || !sha256Matches(job, digests)) {
            discard(job.partial);
            job.cause = verificationFailure(job.url, digests, entry.digest.str(),
                                            signed_ ? std::optional(entry.sha256) : std::nullopt);
            if (entry.digest.canVerify() && !job.pastCaches) {
                // A cache on the way may hold the file of an earlier release:
                // the server itself answers, and only its answer counts.
                job.pastCaches = true;
                job.wrongDigest = digest;
                notify(patcher_, job.cause + "; asked for again past any cache");
                beginWholeDownload(job);
                return;
            }
            notify(patcher_, job.cause);
            // Retried at once: the content, not the connection, was wrong.
            job.problems.download = true;
            markFailed(entry, "verification failed");
            if (digest == job.wrongDigest) {
                giveUp(job, Cause::Download);
                return;
            }
            job.wrongDigest = digest;
            attemptFailed(job, Pause::No, Cause::Download);
            return;
        }
        job.stage = FileJob::Stage::Verified;
        if (!firstVerified_) {
            firstVerified_ = Clock::now();
        }
    }

    static const std::filesystem::path& verifiedFileOf(const FileJob& job) {
        return job.delta ? job.delta->built() : job.partial;
    }

    // Its bytes are on the disk (`flushed`): the verified file replaces the
    // game file.
    void place(FileJob& job, bool flushed) {
        ChecksumEntry& entry = *job.entry;
        const std::filesystem::path& verifiedFile = verifiedFileOf(job);
        std::error_code error;
        if (!flushed || !replaceFile(verifiedFile, job.target, error)) {
            if (job.delta) {
                // Where a whole download would have left it.
                std::filesystem::rename(verifiedFile, job.partial, error);
                job.delta.reset();
            }
            // Verified and kept: the next attempt only flushes and renames.
            job.problems.download = true;
            job.problems.local = true;
            markFailed(entry, "downloading unsuccessful");
            job.cause = job.target.string() + ": the verified download could not be put in place";
            attemptFailed(job, Pause::Yes, Cause::Local);
            return;
        }
        job.delta.reset();
        for (auto folder = job.target.parent_path(); touchedFolders_.insert(folder).second;
             folder = folder.parent_path()) {
            if (folder == gameFolder_ || folder == folder.parent_path()) {
                break;
            }
        }
        patcher_.verifiedFiles.rememberDownloaded(entry.path, job.target, entry.digest);
        patcher_.fileBytesWhole.fetch_add(entry.size);
        job.problems = {};
        entry.failed = false;
        entry.errorText = "";
        patcher_.filesDone.fetch_add(1);
        job.stage = FileJob::Stage::Done;
        if (observer().fileDone) {
            observer().fileDone(entry.path, entry.size);
        }
    }

    // In flight: a verified file that waits for its flush holds no
    // connection and no digest lane.
    static bool isActive(const FileJob& job) {
        return job.stage != FileJob::Stage::Verified && job.stage != FileJob::Stage::Flushing &&
               job.stage != FileJob::Stage::Done;
    }

    std::size_t activeJobs() const {
        return static_cast<std::size_t>(std::count_if(jobs_.begin(), jobs_.end(), isActive));
    }

    enum class FlushNow { No, Yes };

    // Puts the bytes of the verified files on the disk on another thread,
    // one flush at a time, once the first of them has waited flushInterval
    // (at once when asked, or when nothing else is in flight).
    void startFlush(FlushNow now) {
        flushSoon_ = flushSoon_ || now == FlushNow::Yes;
        if (flush_.valid() || !firstVerified_ ||
            (!flushSoon_ && activeJobs() > 0 && Clock::now() - *firstVerified_ < flushInterval)) {
            return;
        }
        std::vector<std::filesystem::path> files;
        for (FileJob& job : jobs_) {
            if (job.stage == FileJob::Stage::Verified) {
                job.stage = FileJob::Stage::Flushing;
                files.push_back(verifiedFileOf(job));
            }
        }
        firstVerified_.reset();
        flushSoon_ = false;
        flush_ = std::async(std::launch::async, [files = std::move(files)] {
            std::error_code error;
            return flushTogether(files, error);
        });
    }

    // Renames the files of a finished flush into place.
    void placeFlushed() {
        if (!flush_.valid() ||
            flush_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return;
        }
        const bool flushed = flush_.get();
        for (FileJob& job : jobs_) {
            if (job.stage == FileJob::Stage::Flushing) {
                place(job, flushed);
            }
        }
    }

    // Nothing is in flight but verified files: their flush is all that is left.
    void waitForFlush() {
        startFlush(FlushNow::Yes);
        if (flush_.valid()) {
            flush_.wait();
        }
    }

    // The folders' new entries go on the disk before the phase ends, so that
    // the success it reports survives a power cut.
    void flushFolders() {
        if (touchedFolders_.empty()) {
            return;
        }
        std::error_code error;
        if (!flushTogether({touchedFolders_.begin(), touchedFolders_.end()}, error)) {
            failedLocally_ = true;
        }
        touchedFolders_.clear();
    }

    enum class Pause { No, Yes };
    // Where the trouble of an attempt lay: here, or with the server.
    enum class Cause { Download, Local };

    void attemptFailed(FileJob& job, Pause pause, Cause cause) {
        if (job.attempts >= (job.missing ? missingFileAttempts : maxDownloadAttempts)) {
            giveUp(job, cause);
            return;
        }
        if (failed_) {
            stopped(job);
            return;
        }
        if (pause == Pause::Yes) {
            job.stage = FileJob::Stage::Pausing;
            job.pauseEnd = Clock::now() + patcher_.environment.retryPause;
            return;
        }
        beginAttempt(job);
    }

    // No further attempt of this file. A file that failed here leaves the
    // others to go on; one the server failed stops new starts, and the files
    // in flight finish their current attempt.
    void giveUp(FileJob& job, Cause cause) {
        job.stage = FileJob::Stage::Done;
        if (observer().fileFailed) {
            observer().fileFailed(job.entry->path, job.cause);
        }
        if (cause == Cause::Local) {
            failedLocally_ = true;
            return;
        }
        if (!failed_ || job.index < failed_->index) {
            failed_ = Failure{job.index, job.problems};
        }
    }

    void nextAttempt(FileJob& job) {
        if (failed_) {
            stopped(job);
            return;
        }
        beginAttempt(job);
    }

    // A file with attempts left that ends with the phase another file
    // failed: the observer hears of it as failed, with the trouble it met.
    void stopped(FileJob& job) {
        job.stage = FileJob::Stage::Done;
        if (observer().fileFailed) {
            observer().fileFailed(job.entry->path,
                                  job.cause + " (not tried again: another file failed)");
        }
    }

    // Until the first pause ends, and never longer than longestWait; a
    // finished digest wakes the wait early.
    std::chrono::milliseconds nextWait() const {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(longestWait);
        const auto now = Clock::now();
        for (const FileJob& job : jobs_) {
            if (job.stage == FileJob::Stage::Pausing) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(job.pauseEnd - now);
                wait = std::clamp(left, 0ms, wait);
            }
        }
        return wait;
    }

    FileJob* jobWithTransfer(TransferId id) {
        for (FileJob& job : jobs_) {
            if (job.stage == FileJob::Stage::Transferring && job.transfer == id) {
                return &job;
            }
        }
        return nullptr;
    }

    FileJob* jobWithDelta(TransferId id) {
        for (FileJob& job : jobs_) {
            if (job.stage == FileJob::Stage::Delta && job.delta->owns(id)) {
                return &job;
            }
        }
        return nullptr;
    }

    FileJob* jobAt(std::size_t index) {
        for (FileJob& job : jobs_) {
            if (job.stage == FileJob::Stage::Verifying && job.index == index) {
                return &job;
            }
        }
        return nullptr;
    }

    struct Failure {
        std::size_t index = 0;
        DownloadProblems problems;
    };

    struct Answer {
        long httpStatus = 0;
        std::string cause;
        std::uint64_t bytes = 0;  // of the body
    };

    Patcher& patcher_;
    HttpSession& session_;
    const std::filesystem::path& gameFolder_;
    const std::string& serverRoot_;
    std::vector<ChecksumEntry>& entries_;
    const std::size_t connections_;
    FilesInFlight progress_;
    const bool signed_;        // the run has a release key
    std::list<FileJob> jobs_;  // stable addresses: transfers write their bytes there
    std::size_t next_ = 0;
    std::optional<Failure> failed_;
    bool failedLocally_ = false;  // some file gave up on a local problem
    // When the server last answered anything (a status, a byte): the
    // phase starts just after its checksum list came.
    Clock::time_point lastHeard_ = Clock::now();
    std::uint64_t bytesHeard_ = 0;  // the phase's bytes when last looked at
    // When the oldest file that waits for a flush was verified.
    std::optional<Clock::time_point> firstVerified_;
    bool flushSoon_ = false;  // a file waits for a verified one's name
    std::future<bool> flush_;
    // Of the files put in place, up to the game folder.
    std::set<std::filesystem::path> touchedFolders_;
    // The failed requests' answers by address, not yet handled.
    std::map<std::string, Answer> answers_;
    ArrivingDigestThreads lanes_;
    FileDigestThreads digests_;
};

}  // namespace

DownloadProblems downloadFiles(Patcher& patcher, HttpSession& session,
                               const std::filesystem::path& gameFolder,
                               const std::string& serverRoot, std::vector<ChecksumEntry>& entries,
                               std::int32_t count) {
    patcher.filesDone.store(0);
    patcher.filesTotal.store(count > 0 ? static_cast<std::uint64_t>(count) : 0);
    patcher.phaseBytes.store(0);
    patcher.phaseBytesToGo.store(0);
    patcher.status.store(UpdateStatus::DownloadingFiles);
    return DownloadPhase(patcher, session, gameFolder, serverRoot, entries).run();
}

#include "net/http_session.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "net/http_answer.hpp"
#include "net/speed_limit.hpp"
#include "net/transfer_cause.hpp"
#include "net/trusted_authorities.hpp"
#include "net/user_agent.hpp"
#include "platform/durable_file.hpp"
#include "platform/open_file.hpp"
#include "util/file_system.hpp"
#include "util/text.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long receiveBufferBytes = 256 * 1024;
// How much of a file is written before its way to the disk is started.
constexpr std::uint64_t writeBackBytes = 8 * 1024 * 1024;

// Handed to the progress function: who to tell about new bytes, when the
// last one came, and which limit ended the transfer.
struct TransferProgress {
    enum class Abandoned { No, Stalled, Unanswered };

    std::atomic<std::uint64_t>* currentBytes = nullptr;
    std::atomic<std::uint64_t>* totalBytes = nullptr;
    // Bytes of the file that were there before this transfer.
    std::uint64_t currentBase = 0;
    std::uint64_t lastReceivedBytes = 0;
    Clock::time_point started = Clock::now();
    Clock::time_point lastChange = started;
    std::chrono::milliseconds stallLimit{};
    std::chrono::milliseconds firstByteLimit{};
    // Set by the header and body functions at the first byte of any answer.
    bool answered = false;
    Abandoned abandoned = Abandoned::No;
};

int stallWatchdog(void* data, curl_off_t /*expected*/, curl_off_t received, curl_off_t,
                  curl_off_t) {
    auto& progress = *static_cast<TransferProgress*>(data);
    const auto receivedBytes = static_cast<std::uint64_t>(received < 0 ? 0 : received);
    const auto now = Clock::now();
    // Modular on purpose: when a redirect restarts the count, the total drops
    // back by what the abandoned body had added.
    const std::uint64_t increase = receivedBytes - progress.lastReceivedBytes;
    if (receivedBytes != progress.lastReceivedBytes) {
        progress.lastChange = now;
    }
    if (!progress.answered && now - progress.started > progress.firstByteLimit) {
        progress.abandoned = TransferProgress::Abandoned::Unanswered;
        return 1;
    }
    if (now - progress.lastChange > progress.stallLimit) {
        progress.abandoned = TransferProgress::Abandoned::Stalled;
        return 1;
    }
    progress.lastReceivedBytes = receivedBytes;
    if (progress.currentBytes != nullptr) {
        progress.currentBytes->store(progress.currentBase + receivedBytes,
                                     std::memory_order_relaxed);
    }
    if (progress.totalBytes != nullptr && increase != 0) {
        progress.totalBytes->fetch_add(increase, std::memory_order_relaxed);
    }
    return 0;
}

// Failures that say the server could not be reached or its answer did not
// come or stopped coming, as opposed to an answer that was wrong.
bool isNoAnswer(CURLcode code, TransferProgress::Abandoned abandoned) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:  // the connect limit or the lowest speed
        case CURLE_GOT_NOTHING:
            return true;
        case CURLE_ABORTED_BY_CALLBACK:
            return abandoned != TransferProgress::Abandoned::No;
        default:
            return false;
    }
}

struct HandleCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Handle = std::unique_ptr<CURL, HandleCleanup>;

struct HeaderListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListCleanup>;

// The request headers that make every cache on the way ask the server.
HeaderList cacheBypassHeaders() {
    curl_slist* list = curl_slist_append(nullptr, "Cache-Control: no-cache");
    if (list != nullptr) {
        curl_slist* longer = curl_slist_append(list, "Pragma: no-cache");
        if (longer == nullptr) {
            curl_slist_free_all(list);
        }
        list = longer;
    }
    return HeaderList(list);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

void removeFile(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void createParentFolders(const std::filesystem::path& path) {
    // Only the folders before the last '/'; a failure shows up when the file
    // is opened.
    if (path.has_parent_path()) {
        createDirectories(path);
    }
}

}  // namespace

struct HttpSession::State {
    struct Transfer {
        TransferId id = 0;
        Handle handle;
        TransferProgress progress;
        // A body held in memory.
        std::string* out = nullptr;
        std::size_t maxBytes = 0;
        // A body written to a file.
        bool toFile = false;
        FileTransfer file;
        std::FILE* stream = nullptr;
        std::uint64_t writeOffset = 0;     // where the next body byte goes in the file
        std::uint64_t notWrittenBack = 0;  // bytes written since the last write-back began
        SpeedLimit* speedLimit = nullptr;  // the session's, for file bodies
        bool paused = false;               // by the speed limit, until the session resumes it
        bool owedAPiece = false;           // resumed: takes its next piece whatever the limit
        BodyUse use = BodyUse::Undecided;
        std::string contentRange;   // of the latest answer's headers
        bool writeFailed = false;   // the file refused a piece (a full disk)
        bool bodyTooLarge = false;  // a body held in memory went past its cap
        std::string url;
        std::string statusLine;     // of the latest answer
        HeaderList requestHeaders;  // libcurl reads them until the handle is gone
        char errorText[CURL_ERROR_SIZE] = {};
    };

    CURLM* multi = nullptr;
    TransferId lastId = 0;
    std::map<TransferId, std::unique_ptr<Transfer>> running;
    std::vector<FinishedTransfer> finished;
    TransferObserver observer;
    SpeedLimit speedLimit;
    TrustedAuthorities authorities;
    std::string userAgent;

    explicit State(std::size_t maxConnectionsPerServer) {
        initHttpTransfer();
        authorities = trustedAuthoritiesOfProcess();
        userAgent = processUserAgent();
        multi = curl_multi_init();
        if (multi != nullptr) {
            curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                              static_cast<long>(maxConnectionsPerServer));
            curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
        }
    }

    ~State() {
        for (auto& [id, transfer] : running) {
            curl_multi_remove_handle(multi, transfer->handle.get());
            closeStream(*transfer);
            if (transfer->toFile && transfer->file.onFailure == FileFailure::Remove) {
                removeFile(transfer->file.path);
            }
        }
        running.clear();
        if (multi != nullptr) {
            curl_multi_cleanup(multi);
        }
    }

    static bool closeStream(Transfer& transfer) {
        if (transfer.stream == nullptr) {
            return true;
        }
        // The last buffered bytes reach the system here; a failure is a lost
        // download too. Their way to the disk starts now, so that the flush
        // before the file is put in place waits for little.
        const bool handedOver = transfer.notWrittenBack == 0 || startWriteBack(transfer.stream);
        const bool closed = std::fclose(transfer.stream) == 0 && handedOver;
        transfer.stream = nullptr;
        return closed;
    }

    static long responseCode(CURL* handle) {
        long code = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    static void decideBodyUse(Transfer& transfer) {
        transfer.use =
            bodyUseOf(transfer.file, responseCode(transfer.handle.get()), transfer.contentRange);
        if (transfer.use != BodyUse::WriteFromStart) {
            return;
        }
        // The whole file came instead of its rest: start it again.
        std::fclose(transfer.stream);
        transfer.stream = openFile(transfer.file.path, "wb");
        if (transfer.stream == nullptr) {
            transfer.use = BodyUse::ReopenFailed;
            return;
        }
        transfer.progress.currentBase = 0;
        transfer.writeOffset = 0;
        transfer.use = BodyUse::Write;
    }

    static std::size_t appendToString(char* data, std::size_t size, std::size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        const std::size_t bytes = size * count;
        transfer.progress.answered = true;
        // Returning less than was given makes libcurl stop with a write error.
        if (bytes > transfer.maxBytes || transfer.out->size() > transfer.maxBytes - bytes) {
            transfer.bodyTooLarge = true;
            return 0;
        }
        transfer.out->append(data, bytes);
        return bytes;
    }

    static std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        const std::size_t bytes = size * count;
        transfer.progress.answered = true;
        if (transfer.use == BodyUse::Undecided) {
            decideBodyUse(transfer);
        }
        switch (transfer.use) {
            case BodyUse::Write: {
                if (!std::exchange(transfer.owedAPiece, false) &&
                    !transfer.speedLimit->mayReceive(SpeedLimit::Clock::now())) {
                    // libcurl keeps the piece and hands it over again once resumed.
                    transfer.paused = true;
                    return CURL_WRITEFUNC_PAUSE;
                }
                transfer.speedLimit->received(bytes);
                const auto& limit = transfer.file.sizeLimit;
                if (limit &&
                    (transfer.writeOffset > *limit || bytes > *limit - transfer.writeOffset)) {
                    // More than the file can hold: nothing of it is written.
                    transfer.use = BodyUse::Oversized;
                    return 0;
                }
                std::size_t written = std::fwrite(data, 1, bytes, transfer.stream);
                transfer.notWrittenBack += written;
                if (transfer.notWrittenBack >= writeBackBytes) {
                    // A large file goes to the disk while it arrives rather
                    // than all at once when it is flushed.
                    written = startWriteBack(transfer.stream) ? written : 0;
                    transfer.notWrittenBack = 0;
                }
                transfer.writeFailed = written != bytes;
                // A short write fails the transfer; the observer sees only
                // whole pieces, and learns of the gap from the next offset.
                if (written == bytes && transfer.file.onBodyWritten) {
                    transfer.file.onBodyWritten(transfer.writeOffset, {data, bytes});
                }
                transfer.writeOffset += written;
                return written;
            }
            case BodyUse::Discard:
                return bytes;
            default:
                return 0;
        }
    }

    static std::size_t readHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        const std::string_view line(data, size * count);
        transfer.progress.answered = true;
        // Each answer (a redirect, then its target) starts with its status line.
        if (startsWithIgnoringCase(line, "HTTP/")) {
            transfer.contentRange.clear();
            transfer.statusLine = line;
        } else if (startsWithIgnoringCase(line, "Content-Range:")) {
            transfer.contentRange = line.substr(std::string_view("Content-Range:").size());
        }
        return size * count;
    }

    static std::size_t noteHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        const std::string_view line(data, size * count);
        transfer.progress.answered = true;
        if (startsWithIgnoringCase(line, "HTTP/")) {
            transfer.statusLine = line;
        }
        return size * count;
    }

    // False when the transfer cannot be asked for as `options` say.
    bool setCommonOptions(Transfer& transfer, const std::string& url,
                          const TransferOptions& options) const {
        CURL* handle = transfer.handle.get();
        transfer.url = url;
        transfer.progress.stallLimit = options.stallLimit;
        transfer.progress.firstByteLimit = options.firstByteLimit;
        transfer.progress.started = Clock::now();
        transfer.progress.lastChange = transfer.progress.started;
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, options.maxRedirects);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, stallWatchdog);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer.progress);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options.connectLimit.count()));
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedBytes);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(options.lowSpeedWindow.count()));
        curl_easy_setopt(handle, CURLOPT_PRIVATE, &transfer);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.errorText);
        if (!authorities.file.empty()) {
            curl_easy_setopt(handle, CURLOPT_CAINFO, authorities.file.c_str());
        }
        if (!authorities.folder.empty()) {
            curl_easy_setopt(handle, CURLOPT_CAPATH, authorities.folder.c_str());
        }
        // Name resolution must not use signals: the session lives on a worker.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        // Larger reads from the socket: a tenth of the system calls of the
        // default for the large files of a game.
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, receiveBufferBytes);
        // While an https connection's protocol is not known yet, wait for it
        // rather than open another: an HTTP/2 one carries the transfer beside
        // the others. Plain http is HTTP/1.1, one transfer per connection, and
        // waiting there would only hold the others back.
        if (startsWithIgnoringCase(url, "https:")) {
            curl_easy_setopt(handle, CURLOPT_PIPEWAIT, 1L);
        }
        if (!userAgent.empty()) {
            curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
        }
        if (options.cachedCopy == CachedCopy::Refused) {
            transfer.requestHeaders = cacheBypassHeaders();
            if (!transfer.requestHeaders) {
                return false;
            }
            curl_easy_setopt(handle, CURLOPT_HTTPHEADER, transfer.requestHeaders.get());
        }
        return true;
    }

    std::unique_ptr<Transfer> newTransfer() {
        auto transfer = std::make_unique<Transfer>();
        transfer->id = ++lastId;
        transfer->handle.reset(curl_easy_init());
        return transfer;
    }

    // `ready`: its options could all be set.
    TransferId add(std::unique_ptr<Transfer> transfer, bool ready) {
        const TransferId id = transfer->id;
        if (!ready || multi == nullptr ||
            curl_multi_add_handle(multi, transfer->handle.get()) != CURLM_OK) {
            closeStream(*transfer);
            if (transfer->toFile && transfer->file.onFailure == FileFailure::Remove) {
                removeFile(transfer->file.path);
            }
            finishEarly(id, transfer->url, DownloadResult::TransferFailed,
                        "the transfer could not be started");
            return id;
        }
        running.emplace(id, std::move(transfer));
        return id;
    }

    TransferId startMemory(const std::string& url, std::string& out,
                           const TransferOptions& options) {
        auto transfer = newTransfer();
        if (!transfer->handle) {
            finishEarly(transfer->id, url, DownloadResult::TransferFailed,
                        "the transfer could not be started");
            return transfer->id;
        }
        transfer->out = &out;
        transfer->maxBytes = options.maxBodyBytes;
        const bool ready = setCommonOptions(*transfer, url, options);
        CURL* handle = transfer->handle.get();
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendToString);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, noteHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, transfer.get());
        // Lists and texts shrink well; every encoding this libcurl knows.
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
        return add(std::move(transfer), ready);
    }

    TransferId startFile(FileTransfer file) {
        auto transfer = newTransfer();
        if (!transfer->handle) {
            finishEarly(transfer->id, file.url, DownloadResult::TransferFailed,
                        "the transfer could not be started");
            return transfer->id;
        }
        createParentFolders(file.path);
        if (file.range) {
            // Beside the other pieces: the file is there already.
            file.resumeFrom = 0;
            file.onFailure = FileFailure::Keep;
            file.sizeLimit = file.rangeOffset + file.range->length();
            transfer->stream = openFile(file.path, "r+b");
            if (transfer->stream != nullptr && !seekFile(transfer->stream, file.rangeOffset)) {
                std::fclose(transfer->stream);
                transfer->stream = nullptr;
            }
        } else {
            transfer->stream = openFile(file.path, file.resumeFrom > 0 ? "ab" : "wb");
        }
        if (transfer->stream == nullptr) {
            finishEarly(transfer->id, file.url, DownloadResult::TargetOpenFailed,
                        '\'' + file.path.string() + "' could not be opened for writing");
            return transfer->id;
        }
        transfer->toFile = true;
        transfer->speedLimit = &speedLimit;
        transfer->progress.currentBytes = file.currentBytes;
        transfer->progress.totalBytes = file.totalBytes;
        transfer->progress.currentBase = file.resumeFrom;
        transfer->writeOffset = file.range ? file.rangeOffset : file.resumeFrom;
        transfer->file = std::move(file);
        const bool ready = setCommonOptions(*transfer, transfer->file.url, transfer->file.options);
        CURL* handle = transfer->handle.get();
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeToFile);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, readHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, transfer.get());
        if (const auto& piece = transfer->file.range) {
            const std::string range =
                std::to_string(piece->first) + "-" + std::to_string(piece->last);
            curl_easy_setopt(handle, CURLOPT_RANGE, range.c_str());
        } else if (transfer->file.resumeFrom > 0) {
            const std::string range = std::to_string(transfer->file.resumeFrom) + "-";
            curl_easy_setopt(handle, CURLOPT_RANGE, range.c_str());
        }
        if (transfer->file.currentBytes != nullptr) {
            transfer->file.currentBytes->store(transfer->file.resumeFrom,
                                               std::memory_order_relaxed);
        }
        return add(std::move(transfer), ready);
    }

    // How a transfer ended and why, in words.
    struct Ending {
        DownloadResult result = DownloadResult::TransferFailed;
        std::string cause;  // empty for a completed transfer
    };

    // Why the transfer itself stopped early: the session's own limits, then
    // libcurl's failure; empty when it ran to its end.
    static std::string failureOf(const Transfer& transfer, CURLcode code) {
        const TransferProgress& progress = transfer.progress;
        switch (progress.abandoned) {
            case TransferProgress::Abandoned::Unanswered:
                return "timed out: no answer within " + durationText(progress.firstByteLimit);
            case TransferProgress::Abandoned::Stalled:
                return "timed out: no data for " + durationText(progress.stallLimit);
            case TransferProgress::Abandoned::No:
                break;
        }
        if (code == CURLE_OK) {
            return {};
        }
        CURL* handle = transfer.handle.get();
        long osError = 0;
        curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osError);
        curl_off_t connectTime = 0;
        curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connectTime);
        return curlFailureCause(code, osError, transfer.errorText, connectTime > 0);
    }

    // A body held in memory is good only when it came whole with a 200.
    static Ending memoryEnding(const Transfer& transfer, CURLcode code) {
        const long response = responseCode(transfer.handle.get());
        if (code == CURLE_OK && response == 200) {
            return {DownloadResult::Completed, {}};
        }
        Ending ending;
        ending.result = isNoAnswer(code, transfer.progress.abandoned)
                            ? DownloadResult::NoAnswer
                            : DownloadResult::TransferFailed;
        if (transfer.bodyTooLarge) {
            ending.cause =
                "the answer is larger than " + std::to_string(transfer.maxBytes) + " bytes";
        } else if (std::string failure = failureOf(transfer, code); !failure.empty()) {
            ending.cause = std::move(failure);
        } else {
            ending.cause = httpStatusCause(response, transfer.statusLine);
        }
        return ending;
    }

    // The file is closed here; what its answer and its end mean is decided
    // in net/http_answer.cpp.
    static Ending fileEnding(Transfer& transfer, CURLcode code) {
        if (code == CURLE_OK && transfer.use == BodyUse::Undecided) {
            decideBodyUse(transfer);  // an answer without a body
        }
        FileTransferEnd end;
        end.status = responseCode(transfer.handle.get());
        end.statusLine = transfer.statusLine;
        end.contentRange = transfer.contentRange;
        end.use = transfer.use;
        end.ranToEnd = code == CURLE_OK;
        end.failure = failureOf(transfer, code);
        end.noAnswer = isNoAnswer(code, transfer.progress.abandoned);
        end.closed = closeStream(transfer);
        end.writeFailed = transfer.writeFailed;
        end.writeOffset = transfer.writeOffset;
        FileTransferOutcome outcome = outcomeOf(transfer.file, end);
        if (outcome.removeFile) {
            removeFile(transfer.file.path);
        }
        return {outcome.result, std::move(outcome.cause)};
    }

    TransferReport reportOf(const Transfer& transfer, Ending ending) const {
        CURL* handle = transfer.handle.get();
        TransferReport report;
        report.url = transfer.url;
        report.result = ending.result;
        report.httpStatus = responseCode(handle);
        const char* effective = nullptr;
        curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
        if (effective != nullptr && transfer.url != effective) {
            report.finalUrl = effective;
        }
        curl_off_t received = 0;
        curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
        report.bytes = static_cast<std::uint64_t>(received < 0 ? 0 : received);
        report.cause = std::move(ending.cause);
        return report;
    }

    void tellObserver(const TransferReport& report) const {
        if (observer) {
            observer(report);
        }
    }

    // A transfer that ended before any request was made.
    void finishEarly(TransferId id, const std::string& url, DownloadResult result,
                     std::string cause) {
        finished.push_back({id, result});
        TransferReport report;
        report.url = url;
        report.result = result;
        report.cause = std::move(cause);
        tellObserver(report);
    }

    void collectFinished() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            const CURLcode code = message->data.result;
            curl_multi_remove_handle(multi, message->easy_handle);
            const auto found = running.find(transfer->id);
            Ending ending =
                transfer->toFile ? fileEnding(*transfer, code) : memoryEnding(*transfer, code);
            finished.push_back({transfer->id, ending.result});
            tellObserver(reportOf(*transfer, std::move(ending)));
            running.erase(found);
        }
    }

    // Transfers the speed limit held back go on once it lets more arrive,
    // each with one piece of its own: the first one resumed must not take
    // everything there is while the others starve (and their servers give
    // up on them). The limit takes the pieces on credit.
    void resumePaused() {
        if (!speedLimit.mayReceive(SpeedLimit::Clock::now())) {
            return;
        }
        for (auto& [id, transfer] : running) {
            if (transfer->paused) {
                transfer->paused = false;
                transfer->owedAPiece = true;
                curl_easy_pause(transfer->handle.get(), CURLPAUSE_CONT);
            }
        }
    }

    bool anyPaused() const {
        return std::any_of(running.begin(), running.end(),
                           [](const auto& entry) { return entry.second->paused; });
    }

    void perform() {
        if (multi == nullptr || running.empty()) {
            return;
        }
        resumePaused();
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        collectFinished();
    }

    void wait(std::chrono::milliseconds maxWait) {
        if (multi == nullptr) {
            return;
        }
        if (anyPaused()) {
            maxWait = std::min(maxWait, speedLimit.untilMore(SpeedLimit::Clock::now()));
        }
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(maxWait.count()), nullptr);
    }

    std::optional<DownloadResult> takeFinished(TransferId id) {
        for (auto entry = finished.begin(); entry != finished.end(); ++entry) {
            if (entry->id == id) {
                const DownloadResult result = entry->result;
                finished.erase(entry);
                return result;
            }
        }
        return std::nullopt;
    }

    DownloadResult runToEnd(TransferId id) {
        for (;;) {
            perform();
            if (auto result = takeFinished(id)) {
                return *result;
            }
            // The watchdog runs inside perform: wake at least this often.
            wait(std::chrono::milliseconds(100));
        }
    }
};

HttpSession::HttpSession(std::size_t maxConnectionsPerServer)
    : state_(std::make_unique<State>(maxConnectionsPerServer)) {}

HttpSession::~HttpSession() = default;

bool HttpSession::downloadToString(const std::string& url, std::string& out,
                                   const TransferOptions& options) {
    return state_->runToEnd(state_->startMemory(url, out, options)) == DownloadResult::Completed;
}

DownloadResult HttpSession::downloadToFile(FileTransfer transfer) {
    return state_->runToEnd(state_->startFile(std::move(transfer)));
}

TransferId HttpSession::start(FileTransfer transfer) {
    return state_->startFile(std::move(transfer));
}

std::vector<FinishedTransfer> HttpSession::advance(std::chrono::milliseconds maxWait) {
    state_->perform();
    if (state_->finished.empty()) {
        state_->wait(maxWait);
        state_->perform();
    }
    return std::exchange(state_->finished, {});
}

void HttpSession::cancel(TransferId id) {
    std::erase_if(state_->finished, [id](const FinishedTransfer& each) { return each.id == id; });
    const auto found = state_->running.find(id);
    if (found == state_->running.end()) {
        return;
    }
    State::Transfer& transfer = *found->second;
    curl_multi_remove_handle(state_->multi, transfer.handle.get());
    State::closeStream(transfer);
    if (transfer.toFile && transfer.file.onFailure == FileFailure::Remove) {
        removeFile(transfer.file.path);
    }
    state_->running.erase(found);
}

std::size_t HttpSession::unfinished() const {
    return state_->running.size() + state_->finished.size();
}

void HttpSession::setSpeedLimit(std::uint64_t bytesPerSecond) {
    state_->speedLimit = SpeedLimit(bytesPerSecond);
}

void HttpSession::setObserver(TransferObserver observer) {
    state_->observer = std::move(observer);
}

void HttpSession::wakeUp() {
    if (state_->multi != nullptr) {
        curl_multi_wakeup(state_->multi);
    }
}

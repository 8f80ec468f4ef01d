#pragma once
// The connection cache of one update run. Every transfer started through a
// session goes through one libcurl multi handle: a server's connections are
// kept alive from one request to the next, an https server that offers
// HTTP/2 carries several transfers on one connection, and no server gets
// more than `maxConnectionsPerServer` connections at once. Transfers move
// only inside the session's calls, on the one thread that owns the session;
// wakeUp is the only call another thread may make. Metadata bodies held in
// memory may arrive compressed; file bodies never are, so that their bytes
// and ranges are the file's. https transfers trust the authorities that
// SSL_CERT_FILE, CURL_CA_BUNDLE and SSL_CERT_DIR name (net/trusted_authorities.hpp).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/http_transfer.hpp"

using TransferId = std::uint64_t;

struct FinishedTransfer {
    TransferId id = 0;
    DownloadResult result = DownloadResult::TransferFailed;
};

class HttpSession {
public:
    explicit HttpSession(std::size_t maxConnectionsPerServer = 1);
    // Transfers still running are abandoned as failed ones.
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // One transfer to its end. Only while no other transfer runs.
    bool downloadToString(const std::string& url, std::string& out,
                          const TransferOptions& options = {});
    DownloadResult downloadToFile(FileTransfer transfer);

    // Starts a file transfer beside the running ones. A file that cannot be
    // opened is finished at once (TargetOpenFailed, no request); the next
    // call of advance reports it.
    TransferId start(FileTransfer transfer);

    // Moves the running transfers on for at most `maxWait`, returning
    // earlier when one finishes or wakeUp is called, and gives back those
    // that finished since the last call.
    std::vector<FinishedTransfer> advance(std::chrono::milliseconds maxWait);

    // Ends a transfer that is no longer wanted, with no report: its file is
    // closed (and removed when its FileFailure says so), and its counters
    // are not touched again.
    void cancel(TransferId id);

    // Transfers started and not yet given back by advance.
    std::size_t unfinished() const;

    // Ends a wait of advance early; from any thread.
    void wakeUp();

    // A cap on the speed of file bodies, all transfers together, in bytes
    // per second; 0 (the default) for none. Transfers over it are held back
    // (their connections read nothing meanwhile), not failed.
    void setSpeedLimit(std::uint64_t bytesPerSecond);

    // Told of every transfer as it finishes, failures with their cause;
    // called inside the session's calls, on the thread that owns it.
    void setObserver(TransferObserver observer);

private:
    struct State;
    std::unique_ptr<State> state_;
};

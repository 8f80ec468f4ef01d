#pragma once
// An HTTP/1.1 server inside the test process, on 127.0.0.1 and a port the
// system picks, for the tests of transfers, update runs and the kestrel sync.
//
// What it serves, by decoded URL path ("/dayz/latest.txt"):
//   - files set in memory with setFile(), else
//   - files below a fixture folder given to serveFolder(), streamed from disk
//     (a sparse file of several GiB costs nothing until its bytes are read),
//   - else 404 with a short page.
// GET and HEAD. A Range header is answered as nginx answers it
// (net/range_request.hpp): one range ("bytes=A-B", "bytes=A-", "bytes=-N")
// gets 206 with Content-Range, a malformed one or one with no byte in the
// file 416 with "Content-Range: bytes */SIZE", another unit or several
// ranges the whole file with 200. Connections are kept alive (HTTP/1.1)
// until the client closes them, unless setKeepAlive(false) or a fault says
// otherwise.
//
// Faults are set per path (setFault, addFault): each request of the path
// takes the first of the path's faults that is not used up (nor passed by,
// see passedByNoCache) and spends one of its `times`. A fault's fields combine (a trickled,
// gzip-encoded answer with the connection closed after it is one fault).
//
// Every request is recorded (method, target as sent, decoded path, headers,
// which connection carried it), as are the connections accepted and the
// body bytes sent, so a test can check what the client asked for and how.
//
// A fault can also take the whole server off the network for a while, as a
// dropped link does: every connection is closed at once, new ones are
// refused, then it listens again on the same port.
//
// Waits (stalls, pauses, trickles) end early when the server stops or the
// client goes away, so a test never waits for its own server.
//
// It does not do: request bodies beyond skipping a Content-Length, chunked
// requests, HTTPS, several ranges in one answer, conditional requests.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_socket.hpp"

struct Fault {
    using Duration = std::chrono::milliseconds;
    static constexpr Duration forever = Duration::max();

    // Requests of the path this fault spoils; -1: every one.
    int times = -1;

    // Answered with this status, `location` and `statusBody` in place of the
    // file (3xx with a Location is a redirect).
    std::optional<int> status;
    std::string location;
    std::optional<std::string> statusBody;  // default: a short page, none for 204/304

    // No byte at all for this long (forever: until the client leaves or the
    // server stops), then the normal answer.
    Duration stall{0};
    // Served in place of the file's content (ranges apply to it).
    std::optional<std::string> wrongBody;
    // The body is dropped after this many bytes with the connection, while
    // the headers announced all of it.
    std::optional<std::uint64_t> cutAfter;
    // When the body is cut, every other connection goes with it and new ones
    // are refused for this long (forever: until the server stops).
    Duration offline{0};
    // After this many body bytes, the server goes quiet for `pause`, once.
    std::uint64_t pauseAfter = 0;
    Duration pause{0};
    // The body goes out `trickleBytes` at a time, `trickleEvery` apart.
    std::size_t trickleBytes = 0;
    Duration trickleEvery{0};
    // A range request gets 200 and the whole body.
    bool ignoreRange = false;
    // A range request gets 206 with this Content-Range text; the body is the
    // bytes the text names ("bytes 0-99/5000"), so only the header lies.
    std::optional<std::string> contentRange;
    // A range request gets 416, however satisfiable.
    bool refuseRange = false;
    // The body is gzip-encoded (Content-Encoding: gzip, no ranges) when the
    // request's Accept-Encoding names gzip.
    bool gzip = false;
    // The body is gzip-encoded whatever the request asked for, as a storage
    // host or a CDN may do.
    bool gzipUnasked = false;
    // 200 with a chunked body that never ends.
    bool endless = false;
    // The connection is closed after this answer.
    bool closeConnection = false;
    // Added to the answer's headers.
    std::vector<std::pair<std::string, std::string>> headers;
    // A request that says "Cache-Control: no-cache" passes this fault by
    // without spending it, as a cache asks the server for such a request.
    bool passedByNoCache = false;

    // The same fault for the first `requests` requests only.
    Fault only(int requests) const {
        Fault copy = *this;
        copy.times = requests;
        return copy;
    }

    static Fault withStatus(int code, std::optional<std::string> body = std::nullopt) {
        Fault fault;
        fault.status = code;
        fault.statusBody = std::move(body);
        return fault;
    }
    static Fault redirect(std::string to, int code = 302) {
        Fault fault = withStatus(code);
        fault.location = std::move(to);
        return fault;
    }
    static Fault stalling(Duration length = forever) {
        Fault fault;
        fault.stall = length;
        return fault;
    }
    static Fault servingWrong(std::string body) {
        Fault fault;
        fault.wrongBody = std::move(body);
        return fault;
    }
    static Fault cutAfterBytes(std::uint64_t bytes) {
        Fault fault;
        fault.cutAfter = bytes;
        return fault;
    }
    // The link drops after `bytes` of the body and stays down for `length`.
    static Fault linkDownAfter(std::uint64_t bytes, Duration length) {
        Fault fault = cutAfterBytes(bytes);
        fault.offline = length;
        return fault;
    }
    static Fault pausingAfter(std::uint64_t bytes, Duration length) {
        Fault fault;
        fault.pauseAfter = bytes;
        fault.pause = length;
        return fault;
    }
    static Fault trickling(std::size_t bytes, Duration every) {
        Fault fault;
        fault.trickleBytes = bytes;
        fault.trickleEvery = every;
        return fault;
    }
    static Fault ignoringRange() {
        Fault fault;
        fault.ignoreRange = true;
        return fault;
    }
    static Fault wrongContentRange(std::string text) {
        Fault fault;
        fault.contentRange = std::move(text);
        return fault;
    }
    static Fault refusingRange() {
        Fault fault;
        fault.refuseRange = true;
        return fault;
    }
    static Fault gzipEncoded() {
        Fault fault;
        fault.gzip = true;
        return fault;
    }
    static Fault endlessBody() {
        Fault fault;
        fault.endless = true;
        return fault;
    }
    // What a cache that holds an older copy answers: `body` in place of the
    // file, except to a request that says "Cache-Control: no-cache".
    static Fault staleCopy(std::string body) {
        Fault fault = servingWrong(std::move(body));
        fault.passedByNoCache = true;
        return fault;
    }
    static Fault closingConnection() {
        Fault fault;
        fault.closeConnection = true;
        return fault;
    }
};

struct RecordedRequest {
    std::string method;
    std::string target;  // as sent: percent-encoded, with any query
    std::string path;    // percent-decoded, without the query
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    int connection = 0;  // 1 for the first connection accepted, 2 for the next...

    // The value of a header (any case of its name), or "" when it was not sent.
    std::string header(std::string_view name) const;
};

class TestHttpServer {
public:
    // Listening when constructed; stopped when destroyed.
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Closes the listening socket and every connection; afterwards
    // connections are refused. Waits for every connection's thread.
    void stop();
    // True once stop() began.
    bool stopping() const { return stopping_; }

    int port() const { return port_; }
    std::string base() const;                        // "http://127.0.0.1:PORT"
    std::string url(const std::string& path) const;  // base() + path

    void setFile(const std::string& path, std::string content);
    void removeFile(const std::string& path);
    void serveFolder(const std::filesystem::path& folder);

    void setFault(const std::string& path, Fault fault);  // replaces the path's faults
    void addFault(const std::string& path, Fault fault);  // taken after the path's others
    void clearFaults(const std::string& path);
    void setKeepAlive(bool on) { keepAlive_ = on; }

    std::vector<RecordedRequest> requests() const;
    int requestCount() const;
    int requestsFor(const std::string& path) const;
    std::vector<std::string> requestedPaths() const;
    std::vector<std::string> requestedTargets() const;
    int connectionsAccepted() const { return connections_; }
    // Body bytes handed to connections, over every answer; counted before
    // each write, so a client that has read a body finds it counted.
    std::uint64_t bodyBytesSent() const { return bodyBytesSent_; }

private:
    struct Connection;
    struct Content;
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop();
    void goOffline(Fault::Duration length);
    void stayOffline();
    void closeConnections();
    void serveConnection(Connection& connection);
    std::optional<RecordedRequest> readRequest(Connection& connection);
    bool answer(Connection& connection, const RecordedRequest& request);
    std::optional<Fault> takeFault(const RecordedRequest& request);
    std::shared_ptr<Content> findContent(const std::string& path) const;
    bool waitWhileOpen(Connection& connection, Fault::Duration length);
    bool sendBody(Connection& connection, const Content& content, std::uint64_t offset,
                  std::uint64_t length, const Fault& fault);

    test_socket::Handle listening_ = test_socket::invalidHandle;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> keepAlive_{true};
    std::atomic<bool> offline_{false};
    std::chrono::steady_clock::time_point onlineAgain_;  // guarded by mutex_
    std::atomic<int> connections_{0};
    std::atomic<std::uint64_t> bodyBytesSent_{0};
    std::thread acceptor_;

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const std::string>> files_;
    std::optional<std::filesystem::path> folder_;
    std::map<std::string, std::vector<Fault>> faults_;
    std::vector<RecordedRequest> requests_;
    std::set<test_socket::Handle> openSockets_;
    std::list<std::unique_ptr<Worker>> workers_;
};

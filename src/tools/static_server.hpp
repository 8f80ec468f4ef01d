#pragma once
// A static HTTP server over one folder, for local use, the demo, tests and
// benchmarks: GET and HEAD of a file below the folder, streamed from disk
// (never read whole); 404 for anything else. A Range header is answered as
// nginx answers it (net/range_request.hpp): one range with 206 and its
// Content-Range, none in the file with 416, another unit with the whole
// file; several ranges get the whole file, never a multipart answer.
// Connections stay open for as many requests as the client sends. Request
// paths arrive percent-decoded; a path with a "..", "." or empty component,
// a backslash or a control byte is refused, so nothing outside the folder is
// ever served. No listing of folders. Methods other than GET and HEAD get a
// 405 and their body is never read. The limits of GuardedHttpServer keep it
// up under floods of slow or oversized requests and of connections.

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "tools/guarded_http_server.hpp"

class StaticServer {
public:
    explicit StaticServer(const std::filesystem::path& folder, const ServerLimits& limits = {});
    ~StaticServer();
    StaticServer(const StaticServer&) = delete;
    StaticServer& operator=(const StaticServer&) = delete;

    // Listens on `host` and `port` (0 picks a free one) and serves on a
    // thread of its own; the port, or -1 when nothing could listen there
    // (the port is taken, or the host is no address of this machine).
    int start(const std::string& host, int port);
    // Stops serving and waits for the thread; a stopped server stays stopped.
    void stop();
    // False once started and then ended, by stop() or by itself.
    bool serving() const { return serving_; }
    std::uint64_t refusals(Refusal why) const { return server_.refusals(why); }
    const ServerLimits& limits() const { return server_.limits(); }

private:
    GuardedHttpServer server_;
    std::thread listener_;
    std::atomic<bool> serving_{false};
};

// "http://HOST:PORT", with an IPv6 host in brackets.
std::string serverAddressOf(const std::string& host, int port);

// Registers the folder's handlers on `server`.
void serveFolder(httplib::Server& server, const std::filesystem::path& folder);

// The file below `folder` that `requestPath` ("/dayz/latest.txt") names, or
// an empty path when it names none or must not be served.
std::filesystem::path servedFilePath(const std::filesystem::path& folder,
                                     const std::string& requestPath);

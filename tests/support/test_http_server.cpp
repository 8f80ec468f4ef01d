#include "support/test_http_server.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <fstream>

#include "net/range_request.hpp"
#include "util/text.hpp"

namespace {

using namespace std::chrono_literals;

// A request head that passes 64 KiB without its blank line ends the connection.
constexpr std::size_t maxHeaderBytes = 64 * 1024;
// Bodies go out in pieces of this size unless a fault trickles them.
constexpr std::size_t pieceBytes = 64 * 1024;
// Every wait on a socket or a clock is cut into steps this long, so stop() and the offline switch
// are noticed within about 20 ms.
constexpr auto pollStep = 20ms;

// Drops spaces and tabs at both ends and carriage returns at the end, so a header value such as "
// keep-alive " compares as "keep-alive".
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// The value of one hex digit in either case, or -1; the cast through unsigned char keeps tolower
// defined for bytes above 127.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Each %XX with two hex digits becomes that one byte, and anything else is copied: "/a%20b" gives
// "/a b", while "/50%" stays as it is. Decoding runs once, so "%2541" gives "%41".
std::string percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The whole text as a decimal uint64: "42" gives 42, while "", "+42", "42 " or a value past 2^64-1
// give none.
std::optional<std::uint64_t> numberOf(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A code not listed goes out with "Status", e.g. "HTTP/1.1 418 Status".
const char* reasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// The bytes "bytes FIRST-LAST/TOTAL" names, clipped to `size`.
std::pair<std::uint64_t, std::uint64_t> claimedSlice(std::string_view text, std::uint64_t size) {
    // The first space, dash and slash split the text; when one is missing or they are out of
    // order, the whole content is meant.
    const auto space = text.find(' ');
    const auto dash = text.find('-');
    const auto slash = text.find('/');
    if (space == std::string_view::npos || dash == std::string_view::npos ||
        slash == std::string_view::npos || dash < space || slash < dash) {
        return {0, size};
    }
    const auto first = numberOf(text.substr(space + 1, dash - space - 1));
    const auto last = numberOf(text.substr(dash + 1, slash - dash - 1));
    // An unparsable bound, a last before the first, or a first at or past the end gives an empty
    // slice, so no body bytes follow.
    if (!first || !last || *last < *first || *first >= size) {
        return {0, 0};
    }
    // The last byte is clipped to the content: "bytes 40-99/100" on 50 bytes gives first 40 and
    // length min(99, 49) - 40 + 1 = 10.
    return {*first, std::min(*last, size - 1) - *first + 1};
}

// The CRC-32 a gzip trailer carries, computed a byte at a time through a 256-entry table that is
// built once, on the first call.
std::uint32_t crc32Of(const std::string& data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            entries[n] = c;
        }
        return entries;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

// Appends the low `bytes` bytes of value, lowest first: 0x1234 with 2 gives 0x34, then 0x12.
void appendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A gzip stream of `data` in stored (uncompressed) deflate blocks: valid for
// every decoder, and needs no zlib, which the Windows build does not have.
std::string gzipOf(const std::string& data) {
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    std::size_t offset = 0;
    // A do-while, so that empty data still yields one final, empty block.
    do {
        // A stored block holds at most 65535 bytes: 70000 bytes go out as one block of 65535 and a
        // last one of 4465.
        const std::size_t length = std::min<std::size_t>(data.size() - offset, 65535);
        const bool last = offset + length == data.size();
        // Each block starts with one byte that is 1 only on the last block, then its length and
        // that length's ones' complement, two bytes each.
        out += static_cast<char>(last ? 1 : 0);
        appendLittleEndian(out, static_cast<std::uint32_t>(length), 2);
        appendLittleEndian(out, static_cast<std::uint32_t>(~length & 0xFFFF), 2);
        out.append(data, offset, length);
        offset += length;
    } while (offset < data.size());
    // The trailer holds the CRC of the uncompressed data, then its size modulo 2^32.
    appendLittleEndian(out, crc32Of(data), 4);
    appendLittleEndian(out, static_cast<std::uint32_t>(data.size() & 0xFFFFFFFFu), 4);
    return out;
}

// The file below `folder` that a decoded path names; nothing for a path
// that climbs out or names no regular file.
std::optional<std::filesystem::path> fileBelow(const std::filesystem::path& folder,
                                               const std::string& path) {
    // Only paths starting with a slash are looked up; each component between slashes is checked
    // before it is joined to the folder.
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    std::filesystem::path file = folder;
    std::size_t start = 1;
    // Running to start == size makes a trailing slash an empty last component, so "/", "/a/" and
    // "/a//b" all give none.
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const std::string component = path.substr(start, end - start);
        // A component holding a backslash is refused too, since a Windows path takes it as a
        // separator.
        if (component.empty() || component == "." || component == ".." ||
            component.find('\\') != std::string::npos) {
            return std::nullopt;
        }
        file /= component;
        start = end + 1;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    return file;
}

// Chosen by the path's ending alone: "/dayz/latest.txt" is text/plain, and anything else is
// application/octet-stream.
std::string contentTypeOf(const std::string& path) {
    return path.ends_with(".txt") ? "text/plain" : "application/octet-stream";
}

}  // namespace

// The state one worker thread keeps for its connection; number counts connections from 1 in the
// order they were accepted and is stored in each request read on it.
struct TestHttpServer::Connection {
    test_socket::Handle socket = test_socket::invalidHandle;
    int number = 0;
    std::string pending;  // bytes received and not yet part of a request
};

// A body to serve: bytes in memory or a file read piece by piece.
struct TestHttpServer::Content {
    // Shares the string stored by setFile, so replacing or removing that path does not change an
    // answer already being sent.
    std::shared_ptr<const std::string> bytes;
    std::filesystem::path file;
    std::uint64_t size = 0;

    // Gives at most length bytes from offset: either a string slice clipped at its end, or a seek
    // and read that comes back short when the file ends first. An empty result makes sendBody give
    // up.
    std::string read(std::uint64_t offset, std::uint64_t length) const {
        if (bytes) {
            return bytes->substr(static_cast<std::size_t>(offset),
                                 static_cast<std::size_t>(length));
        }
        std::ifstream in(file, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        std::string piece(static_cast<std::size_t>(length), '\0');
        in.read(piece.data(), static_cast<std::streamsize>(length));
        piece.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        return piece;
    }
};

// Names are stored in lower case, so the wanted name is lowered to match. The first of repeated
// fields wins, and a missing field gives "", the same as an empty one.
std::string RecordedRequest::header(std::string_view name) const {
    const std::string wanted = asciiLowerCase(name);
    for (const auto& [key, value] : headers) {
        if (key == wanted) {
            return value;
        }
    }
    return "";
}

// Throws when no listening socket can be had, so a test fails at construction; the acceptor starts
// only once the socket exists.
TestHttpServer::TestHttpServer() {
    listening_ = test_socket::listenOnLoopback(port_);
    if (listening_ == test_socket::invalidHandle) {
        throw std::runtime_error("the test server cannot listen on 127.0.0.1");
    }
    acceptor_ = std::thread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
    stop();
}

// The exchange makes a second call, such as the destructor's after an explicit stop, return at
// once.
void TestHttpServer::stop() {
    if (stopping_.exchange(true)) {
        return;
    }
    // The acceptor is joined first, so no worker can start after the connections are cut.
    acceptor_.join();
    if (listening_ != test_socket::invalidHandle) {
        test_socket::closeSocket(listening_);
    }
    // Shutting the sockets ends the workers' waits and sends, so each worker returns, closes its
    // socket and can be joined.
    closeConnections();
    for (auto& worker : workers_) {
        worker->thread.join();
    }
    workers_.clear();
}

std::string TestHttpServer::base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string TestHttpServer::url(const std::string& path) const {
    return base() + path;
}

// Bytes set here are served before any file of the same path below the served folder.
void TestHttpServer::setFile(const std::string& path, std::string content) {
    std::lock_guard lock(mutex_);
    files_[path] = std::make_shared<const std::string>(std::move(content));
}

void TestHttpServer::removeFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    files_.erase(path);
}

void TestHttpServer::serveFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(mutex_);
    folder_ = folder;
}

// Replaces every fault of the path with this one, whereas addFault queues another behind the
// faults already there.
void TestHttpServer::setFault(const std::string& path, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_[path] = {std::move(fault)};
}

// takeFault uses the first fault in the list that is not used up, so the order of adds is the
// order of use.
void TestHttpServer::addFault(const std::string& path, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_[path].push_back(std::move(fault));
}

void TestHttpServer::clearFaults(const std::string& path) {
    std::lock_guard lock(mutex_);
    faults_.erase(path);
}

std::vector<RecordedRequest> TestHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int TestHttpServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(requests_.size());
}

// Counts by decoded path without the query, so "/a?x=1" counts for "/a".
int TestHttpServer::requestsFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(requests_.begin(), requests_.end(),
                      [&](const auto& request) { return request.path == path; }));
}

std::vector<std::string> TestHttpServer::requestedPaths() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const auto& request : requests_) {
        paths.push_back(request.path);
    }
    return paths;
}

std::vector<std::string> TestHttpServer::requestedTargets() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> targets;
    for (const auto& request : requests_) {
        targets.push_back(request.target);
    }
    return targets;
}

// Shuts each open socket both ways without closing it; the worker that owns the socket closes it
// once its serveConnection returns.
void TestHttpServer::closeConnections() {
    std::lock_guard lock(mutex_);
    for (const auto socket : openSockets_) {
        test_socket::shutdownBoth(socket);
    }
}

// Called on the connection whose answer the link cut: the others are cut at
// the same moment, before any of them sends another byte.
void TestHttpServer::goOffline(Fault::Duration length) {
    // The moment is taken before waiting for the lock, so the offline time counts from the cut.
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    onlineAgain_ =
        length == Fault::forever ? std::chrono::steady_clock::time_point::max() : now + length;
    // The acceptor sees offline_ on its next turn and enters stayOffline.
    offline_ = true;
    for (const auto socket : openSockets_) {
        test_socket::shutdownBoth(socket);
    }
}

// On the acceptor's thread: no listening socket, so connections are refused,
// until the link is back; then the same port again.
void TestHttpServer::stayOffline() {
    test_socket::closeSocket(listening_);
    listening_ = test_socket::invalidHandle;
    closeConnections();  // any accepted before the socket closed
    // Checks the clock and stopping_ under the lock every pollStep until the link is due back.
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || std::chrono::steady_clock::now() >= onlineAgain_) {
                break;
            }
        }
        std::this_thread::sleep_for(pollStep);
    }
    // Listening again is retried every pollStep until it succeeds or the server stops.
    while (!stopping_ && listening_ == test_socket::invalidHandle) {
        int port = port_;
        listening_ = test_socket::listenOnLoopback(port);
        if (listening_ == test_socket::invalidHandle) {
            std::this_thread::sleep_for(pollStep);
        }
    }
    offline_ = false;
}

void TestHttpServer::acceptLoop() {
    while (!stopping_) {
        if (offline_) {
            stayOffline();
            continue;
        }
        // Waiting at most pollStep keeps stopping_ and offline_ checked while no one connects.
        if (!test_socket::waitReadable(listening_, pollStep)) {
            continue;
        }
        const auto socket = test_socket::acceptConnection(listening_);
        // A connection accepted just as the link went offline is closed unanswered.
        if (socket == test_socket::invalidHandle || offline_) {
            if (socket != test_socket::invalidHandle) {
                test_socket::closeSocket(socket);
            }
            continue;
        }
        const int number = ++connections_;
        std::lock_guard lock(mutex_);
        // Threads of connections that ended are joined here, so a long test
        // holds only the live ones.
        workers_.remove_if([](const auto& worker) {
            if (worker->done) {
                worker->thread.join();
                return true;
            }
            return false;
        });
        // Registered before the thread starts, so closeConnections and goOffline can cut it from
        // its first byte.
        openSockets_.insert(socket);
        auto worker = std::make_unique<Worker>();
        // The Worker stays at this address while its thread runs, since the list holds it by
        // pointer and drops it only after joining it.
        Worker* running = worker.get();
        worker->thread = std::thread([this, socket, number, running] {
            Connection connection{socket, number, {}};
            serveConnection(connection);
            {
                // The socket leaves the set before it is closed, so a later shutdown never reaches
                // a handle already closed.
                std::lock_guard guard(mutex_);
                openSockets_.erase(socket);
            }
            test_socket::closeSocket(socket);
            running->done = true;
        });
        workers_.push_back(std::move(worker));
    }
}

// Each request is recorded before it is answered, so a test also sees a request whose answer
// stalls or fails.
void TestHttpServer::serveConnection(Connection& connection) {
    while (!stopping_) {
        const auto request = readRequest(connection);
        if (!request) {
            return;
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(*request);
        }
        if (!answer(connection, *request)) {
            test_socket::shutdownBoth(connection.socket);
            return;
        }
    }
}

// Parses the next request from pending plus what arrives, leaving any later bytes in pending; none
// means the connection is to end.
std::optional<RecordedRequest> TestHttpServer::readRequest(Connection& connection) {
    std::array<char, 16 * 1024> buffer{};
    std::size_t headerEnd = std::string::npos;
    while ((headerEnd = connection.pending.find("\r\n\r\n")) == std::string::npos) {
        if (connection.pending.size() > maxHeaderBytes || stopping_) {
            return std::nullopt;
        }
        if (!test_socket::waitReadable(connection.socket, pollStep)) {
            continue;
        }
        const long got = test_socket::receiveSome(connection.socket, buffer.data(), buffer.size());
        if (got <= 0) {
            return std::nullopt;
        }
        connection.pending.append(buffer.data(), static_cast<std::size_t>(got));
    }
    const std::string head = connection.pending.substr(0, headerEnd);
    // The head and its blank line leave pending, while bytes after them stay for the body or the
    // next request.
    connection.pending.erase(0, headerEnd + 4);

    RecordedRequest request;
    request.connection = connection.number;
    // The request line "GET /a%20b?c=1 HTTP/1.1" gives method "GET", target "/a%20b?c=1", path "/a
    // b", and ":version" "HTTP/1.1", kept among the headers.
    std::size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const auto firstSpace = line.find(' ');
    const auto secondSpace = line.find(' ', firstSpace + 1);
    // A request line with fewer than two spaces gives no request, so the connection ends without
    // an answer.
    if (firstSpace == std::string::npos || secondSpace == std::string::npos) {
        return std::nullopt;
    }
    request.method = line.substr(0, firstSpace);
    request.target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    request.path = percentDecoded(request.target.substr(0, request.target.find('?')));
    request.headers.emplace_back(":version", line.substr(secondSpace + 1));
    // Lines without a colon are skipped; names are lowered and trimmed, and values are trimmed.
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string field =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = field.find(':');
        if (colon != std::string::npos) {
            request.headers.emplace_back(asciiLowerCase(trimmed(field.substr(0, colon))),
                                         std::string(trimmed(field.substr(colon + 1))));
        }
    }
    // A request body is read and dropped so that the next request starts clean.
    if (const auto bodyLength = numberOf(request.header("content-length"))) {
        // Keeps receiving until the whole declared body is in pending, then drops exactly that
        // many bytes. A Content-Length that is not a plain number counts as no body.
        std::uint64_t left = *bodyLength;
        while (connection.pending.size() < left && !stopping_) {
            const long got =
                test_socket::receiveSome(connection.socket, buffer.data(), buffer.size());
            if (got <= 0) {
                return std::nullopt;
            }
            connection.pending.append(buffer.data(), static_cast<std::size_t>(got));
        }
        connection.pending.erase(0, static_cast<std::size_t>(left));
    }
    return request;
}

// A fault whose times is 0 is used up. One marked passedByNoCache is skipped for a request whose
// Cache-Control names no-cache. A positive count loses one per use, and a negative one never
// changes. E.g. times 2 applies to two requests, then the next fault or none applies.
std::optional<Fault> TestHttpServer::takeFault(const RecordedRequest& request) {
    const bool noCache =
        asciiLowerCase(request.header("cache-control")).find("no-cache") != std::string::npos;
    std::lock_guard lock(mutex_);
    const auto found = faults_.find(request.path);
    if (found == faults_.end()) {
        return std::nullopt;
    }
    for (Fault& fault : found->second) {
        if (fault.times == 0 || (fault.passedByNoCache && noCache)) {
            continue;
        }
        if (fault.times > 0) {
            --fault.times;
        }
        return fault;
    }
    return std::nullopt;
}

// Bytes set with setFile win; otherwise a file below the served folder whose size can be read;
// otherwise none, which answer turns into 404.
std::shared_ptr<TestHttpServer::Content> TestHttpServer::findContent(
    const std::string& path) const {
    std::lock_guard lock(mutex_);
    if (const auto file = files_.find(path); file != files_.end()) {
        auto content = std::make_shared<Content>();
        content->bytes = file->second;
        content->size = file->second->size();
        return content;
    }
    if (folder_) {
        if (const auto file = fileBelow(*folder_, path)) {
            std::error_code error;
            const auto size = std::filesystem::file_size(*file, error);
            if (!error) {
                auto content = std::make_shared<Content>();
                content->file = *file;
                content->size = size;
                return content;
            }
        }
    }
    return nullptr;
}

// Waits out length while still reading the connection. Returns true when the time passed, and
// false when the client closed, receiving failed or the server stopped. Bytes that arrive
// meanwhile are kept in pending for the next request.
bool TestHttpServer::waitWhileOpen(Connection& connection, Fault::Duration length) {
    const bool endless = length == Fault::forever;
    const auto end = endless ? std::chrono::steady_clock::time_point::max()
                             : std::chrono::steady_clock::now() + length;
    std::array<char, 4096> buffer{};
    while (!stopping_) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            return true;
        }
        // Each wait is the shorter of pollStep and the time left plus 1 ms, so truncation to
        // Fault::Duration cannot end the last wait before the deadline.
        const auto step = endless ? pollStep
                                  : std::min<Fault::Duration>(
                                        pollStep, std::chrono::duration_cast<Fault::Duration>(
                                                      end - now + std::chrono::milliseconds(1)));
        if (test_socket::waitReadable(connection.socket, step)) {
            // The client sent more (a pipelined request) or went away.
            const long got =
                test_socket::receiveSome(connection.socket, buffer.data(), buffer.size());
            if (got <= 0) {
                return false;
            }
            connection.pending.append(buffer.data(), static_cast<std::size_t>(got));
        }
    }
    return false;
}

// Sends one answer; true means the connection is to carry another request, false that it is to
// end.
bool TestHttpServer::answer(Connection& connection, const RecordedRequest& request) {
    const Fault fault = takeFault(request).value_or(Fault{});
    const bool head = request.method == "HEAD";
    const std::string version = request.header(":version");
    const std::string connectionHeader = asciiLowerCase(request.header("connection"));
    // HTTP/1.1 keeps the connection unless Connection names close; other versions keep it only
    // when it names keep-alive, so HTTP/1.0 with no Connection field closes.
    const bool clientKeepsAlive = version == "HTTP/1.1"
                                      ? connectionHeader.find("close") == std::string::npos
                                      : connectionHeader.find("keep-alive") != std::string::npos;
    const bool keepOpen = keepAlive_ && clientKeepsAlive && !fault.closeConnection;

    // A stall holds back every byte of the answer; a client that goes away meanwhile ends the
    // connection.
    if (fault.stall.count() > 0 && !waitWhileOpen(connection, fault.stall)) {
        return false;
    }

    std::string headers;
    // Writes, in order: the status line, then Content-Type when given, then Content-Length (or
    // chunked transfer when there is no length), then the fields gathered in headers, then the
    // fault's own fields, and finally Connection: close unless the connection stays open.
    const auto sendHead = [&](int status, const std::string& type,
                              std::optional<std::uint64_t> length) {
        std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) + "\r\n";
        if (!type.empty()) {
            text += "Content-Type: " + type + "\r\n";
        }
        text += length ? "Content-Length: " + std::to_string(*length) + "\r\n"
                       : "Transfer-Encoding: chunked\r\n";
        text += headers;
        for (const auto& [name, value] : fault.headers) {
            text += name + ": " + value + "\r\n";
        }
        text += keepOpen ? "" : "Connection: close\r\n";
        text += "\r\n";
        return test_socket::sendAll(connection.socket, text.data(), text.size());
    };
    const auto sendText = [&](int status, const std::string& type, const std::string& body) {
        if (!sendHead(status, type, body.size())) {
            return false;
        }
        if (head || body.empty()) {
            return keepOpen;
        }
        bodyBytesSent_ += body.size();
        return test_socket::sendAll(connection.socket, body.data(), body.size()) && keepOpen;
    };

    // A fault status replaces the answer. 204 and 304 default to no body, and other codes to a
    // small page naming the code, unless statusBody gives one. An empty body is sent with no
    // Content-Type.
    if (fault.status) {
        const int status = *fault.status;
        if (!fault.location.empty()) {
            headers += "Location: " + fault.location + "\r\n";
        }
        const bool bodiless = status == 204 || status == 304;
        const std::string body = fault.statusBody.value_or(
            bodiless ? "" : "<html><body>" + std::to_string(status) + "</body></html>");
        return sendText(status, body.empty() ? "" : "text/html", body);
    }
    // An endless body is sent chunked, as 0x4000-byte chunks of 'e', until a send fails, a trickle
    // wait ends or the server stops. The connection always ends after it.
    if (fault.endless) {
        if (!sendHead(200, "application/octet-stream", std::nullopt) || head) {
            return false;
        }
        const std::string chunk = "4000\r\n" + std::string(0x4000, 'e') + "\r\n";
        while (!stopping_) {
            bodyBytesSent_ += 0x4000;
            if (!test_socket::sendAll(connection.socket, chunk.data(), chunk.size())) {
                break;
            }
            if (fault.trickleEvery.count() > 0 && !waitWhileOpen(connection, fault.trickleEvery)) {
                break;
            }
        }
        return false;
    }

    std::shared_ptr<Content> content;
    // A wrong body is sent in place of the content, also for paths that have none, so no 404 is
    // given.
    if (fault.wrongBody) {
        content = std::make_shared<Content>();
        content->bytes = std::make_shared<const std::string>(*fault.wrongBody);
        content->size = fault.wrongBody->size();
    } else {
        content = findContent(request.path);
    }
    if (!content) {
        return sendText(404, "text/html", "<html><body>Not Found</body></html>");
    }
    const std::string type = contentTypeOf(request.path);

    // gzipUnasked encodes whatever the client accepts, and gzip encodes only when Accept-Encoding
    // lists gzip. The whole content is read and encoded, and any Range field is not looked at.
    if (fault.gzipUnasked ||
        (fault.gzip &&
         asciiLowerCase(request.header("accept-encoding")).find("gzip") != std::string::npos)) {
        auto encoded = std::make_shared<Content>();
        encoded->bytes =
            std::make_shared<const std::string>(gzipOf(content->read(0, content->size)));
        encoded->size = encoded->bytes->size();
        headers += "Content-Encoding: gzip\r\n";
        if (!sendHead(200, type, encoded->size)) {
            return false;
        }
        return head || (sendBody(connection, *encoded, 0, encoded->size, fault) && keepOpen);
    }

    headers += "Accept-Ranges: bytes\r\n";
    int status = 200;
    std::uint64_t first = 0;
    std::uint64_t length = content->size;
    const std::string rangeHeader = request.header("range");
    // ignoreRange answers a Range field with the whole content and 200.
    if (!rangeHeader.empty() && !fault.ignoreRange) {
        const RequestedBytes range = requestedBytes(rangeHeader, content->size);
        const std::string total = std::to_string(content->size);
        if (fault.refuseRange || range.kind == RequestedBytes::Kind::Unsatisfiable) {
            headers += "Content-Range: bytes */" + total + "\r\n";
            return sendText(416, "text/html", "<html><body>416</body></html>");
        }
        // A contentRange fault sends its text verbatim as Content-Range, with the bytes that
        // claimedSlice reads from it, whatever range was asked for.
        if (fault.contentRange) {
            status = 206;
            std::tie(first, length) = claimedSlice(*fault.contentRange, content->size);
            headers += "Content-Range: " + *fault.contentRange + "\r\n";
        } else if (range.kind == RequestedBytes::Kind::Part) {
            status = 206;
            first = range.first;
            length = range.length;
            headers += "Content-Range: bytes " + std::to_string(first) + "-" +
                       std::to_string(first + length - 1) + "/" + total + "\r\n";
        }
    }
    // Any other kind of range leaves 200 and the whole content.
    if (!sendHead(status, type, length)) {
        return false;
    }
    return head || (sendBody(connection, *content, first, length, fault) && keepOpen);
}

// Sends length bytes from offset and is true only if all of them went out. cutAfter stops early,
// trickleBytes sends smaller pieces with trickleEvery between them, and pause waits once after
// pauseAfter bytes.
bool TestHttpServer::sendBody(Connection& connection, const Content& content, std::uint64_t offset,
                              std::uint64_t length, const Fault& fault) {
    const std::uint64_t limit = fault.cutAfter ? std::min(*fault.cutAfter, length) : length;
    const std::size_t piece = fault.trickleBytes > 0 ? fault.trickleBytes : pieceBytes;
    // paused becomes true once the pause is taken, or is true from the start when there is none.
    bool paused = fault.pause.count() == 0;
    std::uint64_t sent = 0;
    while (sent < limit) {
        if (!paused && sent >= fault.pauseAfter) {
            paused = true;
            if (!waitWhileOpen(connection, fault.pause)) {
                return false;
            }
        }
        // Before the pause, a piece also stops at pauseAfter so the wait falls exactly there:
        // pauseAfter 100 sends 100 bytes, waits, then sends 64 KiB pieces.
        std::uint64_t next = std::min<std::uint64_t>(piece, limit - sent);
        if (!paused) {
            next = std::min(next, fault.pauseAfter - sent);
        }
        const std::string bytes = content.read(offset + sent, next);
        bodyBytesSent_ += bytes.size();
        // An empty read, when the content ended early, stops the body as a failure.
        if (bytes.empty() || !test_socket::sendAll(connection.socket, bytes.data(), bytes.size())) {
            return false;
        }
        sent += bytes.size();
        if (fault.trickleBytes > 0 && sent < limit &&
            !waitWhileOpen(connection, fault.trickleEvery)) {
            return false;
        }
    }
    // A cut body ends with the connection, so the client sees it short.
    if (sent < length && fault.offline.count() > 0) {
        goOffline(fault.offline);
    }
    // E.g. length 1000 with cutAfter 400 sends 400 bytes and gives false.
    return sent == length;
}

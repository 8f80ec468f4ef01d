#include "tools/static_server.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

namespace {

constexpr std::size_t chunkBytes = 256 * 1024;
constexpr std::size_t keepAliveRequests = 1'000'000;
constexpr std::size_t serverThreads = 64;

struct ServedFile {
    std::ifstream stream;
    std::vector<char> buffer;
};

// The server binds with SO_REUSEPORT, which lets a second server share a
// port that is in use and split the requests between the two; so look
// first whether anything answers there.
bool somethingListens(const std::string& host, int port) {
    httplib::Client probe(host, port);
    probe.set_connection_timeout(std::chrono::milliseconds(500));
    probe.set_read_timeout(std::chrono::seconds(1));
    const auto result = probe.Head("/");
    return result || result.error() != httplib::Error::Connection;
}

// The bytes of a file of `size` bytes that a request asks for.
struct ByteSpan {
    enum class Kind { Whole, Part, Unsatisfiable } kind = Kind::Whole;
    std::uint64_t first = 0;
    std::uint64_t length = 0;
};

// httplib parses the Range header into {first, last} pairs, -1 for a
// missing end ({-1, N}: the last N bytes). One range is answered with its
// bytes, clipped to the file; several get the whole file.
ByteSpan spanOf(const httplib::Ranges& ranges, std::uint64_t size) {
    ByteSpan span{ByteSpan::Kind::Whole, 0, size};
    if (ranges.size() != 1) {
        return span;
    }
    const auto [first, last] = ranges.front();
    if (first < 0) {
        if (last <= 0 || size == 0) {
            return {ByteSpan::Kind::Unsatisfiable};
        }
        span.length = std::min(static_cast<std::uint64_t>(last), size);
        span.first = size - span.length;
    } else {
        if (static_cast<std::uint64_t>(first) >= size) {
            return {ByteSpan::Kind::Unsatisfiable};
        }
        const std::uint64_t end =
            last < 0 ? size - 1 : std::min(static_cast<std::uint64_t>(last), size - 1);
        span.first = static_cast<std::uint64_t>(first);
        span.length = end - span.first + 1;
    }
    span.kind = ByteSpan::Kind::Part;
    return span;
}

std::string contentTypeOf(const std::filesystem::path& file) {
    return file.extension() == ".txt" ? "text/plain" : "application/octet-stream";
}

}  // namespace

std::filesystem::path servedFilePath(const std::filesystem::path& folder,
                                     const std::string& requestPath) {
    if (requestPath.empty() || requestPath.front() != '/') {
        return {};
    }
    std::filesystem::path file = folder;
    std::size_t start = 1;
    while (start <= requestPath.size()) {
        auto end = requestPath.find('/', start);
        if (end == std::string::npos) {
            end = requestPath.size();
        }
        const std::string component = requestPath.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") {
            return {};
        }
        for (const char c : component) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7f || c == '\\') {
                return {};
            }
        }
        file /= component;
        start = end + 1;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return {};
    }
    return file;
}

void serveFolder(httplib::Server& server, const std::filesystem::path& folder) {
    server.Get(".*", [folder](const httplib::Request& request, httplib::Response& response) {
        const auto file = servedFilePath(folder, request.path);
        std::error_code error;
        const auto size = file.empty() ? 0 : std::filesystem::file_size(file, error);
        auto source = std::make_shared<ServedFile>();
        source->stream.open(file, std::ios::binary);
        if (file.empty() || error || !source->stream) {
            response.status = 404;
            response.set_content("Not Found\n", "text/plain");
            return;
        }
        const ByteSpan span = spanOf(request.ranges, size);
        // The answer to a range is made here: httplib would cut the body a
        // second time, and it neither clips a range to the end of the file
        // nor refuses one that names no byte of it. Its request is its own
        // mutable object, lent to the handler as const.
        const_cast<httplib::Request&>(request).ranges.clear();
        const std::string total = std::to_string(size);
        if (span.kind == ByteSpan::Kind::Unsatisfiable) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + total);
            return;
        }
        if (span.kind == ByteSpan::Kind::Part) {
            response.status = 206;
            response.set_header("Content-Range", "bytes " + std::to_string(span.first) + "-" +
                                                     std::to_string(span.first + span.length - 1) +
                                                     "/" + total);
        }
        response.set_header("Accept-Ranges", "bytes");
        response.set_content_provider(
            static_cast<std::size_t>(span.length), contentTypeOf(file),
            [source, start = span.first](std::size_t offset, std::size_t length,
                                         httplib::DataSink& sink) {
                auto& buffer = source->buffer;
                buffer.resize(std::min(length, chunkBytes));
                source->stream.seekg(static_cast<std::streamoff>(start + offset));
                source->stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                const auto got = source->stream.gcount();
                // A file that shrank while it was sent ends the connection.
                if (got <= 0) {
                    return false;
                }
                return sink.write(buffer.data(), static_cast<std::size_t>(got));
            });
    });
}

StaticServer::StaticServer(const std::filesystem::path& folder) {
    // Headers and body go out in separate writes; without this a client
    // that reuses its connection waits for a delayed acknowledgement each time.
    server_.set_tcp_nodelay(true);
    // A client may keep its connection for a whole update run; httplib's
    // default closes it after 5 requests.
    server_.set_keep_alive_max_count(keepAliveRequests);
    // Each open connection holds a thread while it lives, so there are
    // enough for several clients with several connections each.
    server_.new_task_queue = [] { return new httplib::ThreadPool(serverThreads); };
    serveFolder(server_, folder);
}

StaticServer::~StaticServer() {
    stop();
}

int StaticServer::start(const std::string& host, int port) {
    if (port != 0 && somethingListens(host, port)) {
        return -1;
    }
    if (port == 0) {
        port = server_.bind_to_any_port(host);
    } else if (!server_.bind_to_port(host, port)) {
        return -1;
    }
    if (port <= 0) {
        return -1;
    }
    serving_ = true;
    listener_ = std::thread([this] {
        server_.listen_after_bind();
        serving_ = false;
    });
    // stop() only reaches a server that is already running.
    while (!server_.is_running() && serving_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return port;
}

void StaticServer::stop() {
    server_.stop();
    if (listener_.joinable()) {
        listener_.join();
    }
}

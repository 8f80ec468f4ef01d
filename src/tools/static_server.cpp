#include "tools/static_server.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "net/range_request.hpp"

namespace {

constexpr std::size_t chunkBytes = 256 * 1024;
constexpr std::size_t keepAliveRequests = 1'000'000;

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

std::string contentTypeOf(const std::filesystem::path& file) {
    return file.extension() == ".txt" ? "text/plain" : "application/octet-stream";
}

// The answer to a GET or HEAD of a file below `folder`.
void answerFile(const std::filesystem::path& folder, const httplib::Request& request,
                httplib::Response& response) {
    // The answer to a range is made here, as nginx makes it: httplib reads a
    // Range header its own way and would cut the body a second time, even
    // that of a 404. Its request is its own mutable object, lent to the
    // handler as const.
    const_cast<httplib::Request&>(request).ranges.clear();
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
    const RequestedBytes span = requestedBytes(request.get_header_value("Range"), size);
    const std::string total = std::to_string(size);
    if (span.kind == RequestedBytes::Kind::Unsatisfiable) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + total);
        return;
    }
    response.status = 200;  // httplib's own 416 stands here when it refused the header
    if (span.kind == RequestedBytes::Kind::Part) {
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(span.first) + "-" +
                                                 std::to_string(span.first + span.length - 1) +
                                                 "/" + total);
    }
    response.set_header("Accept-Ranges", "bytes");
    if (span.length == 0) {
        // httplib would end the connection after a provider of no bytes.
        response.set_content("", contentTypeOf(file));
        return;
    }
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
}

bool isReadOnly(const httplib::Request& request) {
    return request.method == "GET" || request.method == "HEAD";
}

// A folder is only read: any other method is refused before its body is
// read, if it has one.
void refuseMethod(httplib::Response& response) {
    response.status = 405;
    response.set_header("Allow", "GET, HEAD");
    response.set_content("Method Not Allowed\n", "text/plain");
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

std::string serverAddressOf(const std::string& host, int port) {
    // An IPv6 address holds colons, which would read as the port's.
    const bool bracketed = host.find(':') != std::string::npos && !host.starts_with('[');
    std::string address = "http://";
    address += bracketed ? '[' + host + ']' : host;
    address += ':';
    address += std::to_string(port);
    return address;
}

void serveFolder(httplib::Server& server, const std::filesystem::path& folder) {
    server.Get(".*", [folder](const httplib::Request& request, httplib::Response& response) {
        answerFile(folder, request, response);
    });
    // httplib reads the body of a POST or PUT before routing it, and answers
    // "Expect: 100-continue" by asking for the body.
    server.set_pre_routing_handler(
        [](const httplib::Request& request, httplib::Response& response) {
            if (isReadOnly(request)) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            refuseMethod(response);
            return httplib::Server::HandlerResponse::Handled;
        });
    server.set_expect_100_continue_handler(
        [](const httplib::Request& request, httplib::Response& response) {
            if (isReadOnly(request)) {
                return 100;
            }
            refuseMethod(response);
            // This answer goes out as it is, without the length httplib
            // adds to the others.
            response.set_header("Content-Length", std::to_string(response.body.size()));
            return response.status;
        });
    // httplib answers a Range header it cannot read with a 416 before any
    // handler runs, where nginx ignores another unit and reads blanks and
    // capitals. Such a request reaches the folder here (or gets its 405):
    // every 416 of ours names the file's size in a Content-Range, httplib's
    // does not.
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [folder](const httplib::Request& request, httplib::Response& response) {
            const bool refusedByHttplib =
                response.status == 416 && !response.has_header("Content-Range");
            if (!refusedByHttplib) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            if (isReadOnly(request)) {
                answerFile(folder, request, response);
            } else {
                refuseMethod(response);
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
}

StaticServer::StaticServer(const std::filesystem::path& folder, const ServerLimits& limits)
    : server_(limits) {
    // Headers and body go out in separate writes; without this a client
    // that reuses its connection waits for a delayed acknowledgement each time.
    server_.set_tcp_nodelay(true);
    // A client may keep its connection for a whole update run; httplib's
    // default closes it after 5 requests.
    server_.set_keep_alive_max_count(keepAliveRequests);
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
    server_.widenBacklog();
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

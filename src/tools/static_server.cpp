#include "tools/static_server.hpp"

#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

namespace {

constexpr std::size_t chunkBytes = 256 * 1024;

struct ServedFile {
    std::ifstream stream;
    std::vector<char> buffer;
};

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
        response.set_content_provider(
            static_cast<std::size_t>(size), contentTypeOf(file),
            [source](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                auto& buffer = source->buffer;
                buffer.resize(std::min(length, chunkBytes));
                source->stream.seekg(static_cast<std::streamoff>(offset));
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

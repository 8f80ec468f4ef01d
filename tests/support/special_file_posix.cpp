/*
 * Makes a FIFO with mkfifo, or a socket file by binding a Unix socket at the path and closing it
 * at once, after creating any missing parent folders. A failure to make the entry throws.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "support/special_file.hpp"

namespace {

// A socket file outlives the socket bound at it.
bool bindSocketAt(const std::string& path) {
    sockaddr_un address{};
    // The path and its terminating NUL must fit in sun_path, or no socket is made.
    if (path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (descriptor < 0) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool bound =
        ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(descriptor);
    return bound;
}

}  // namespace

void makeSpecialFile(const std::filesystem::path& path, SpecialFileKind kind) {
    std::filesystem::create_directories(path.parent_path());
    const std::string text = path.string();
    // An entry already at the path makes either call fail, so the function throws rather than
    // replacing it.
    const bool made =
        kind == SpecialFileKind::Fifo ? ::mkfifo(text.c_str(), 0644) == 0 : bindSocketAt(text);
    if (!made) {
        throw std::runtime_error("cannot make a special file at " + text);
    }
}

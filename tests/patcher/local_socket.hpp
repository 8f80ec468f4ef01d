#pragma once
// A Unix socket bound at a path: a file-system entry that exists but cannot
// be opened as a file, even by root. Closed and removed with the object.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

class LocalSocket {
public:
    explicit LocalSocket(const std::filesystem::path& path) : path_(path) {
        std::filesystem::create_directories(path.parent_path());
        descriptor_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string text = path.string();
        if (descriptor_ < 0 || text.size() >= sizeof(address.sun_path)) {
            throw std::runtime_error("cannot make a socket at " + text);
        }
        std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
        if (::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            throw std::runtime_error("cannot bind a socket at " + text);
        }
    }
    ~LocalSocket() { close(); }
    LocalSocket(const LocalSocket&) = delete;
    LocalSocket& operator=(const LocalSocket&) = delete;

    void close() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
            descriptor_ = -1;
            std::error_code error;
            std::filesystem::remove(path_, error);
        }
    }

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
};

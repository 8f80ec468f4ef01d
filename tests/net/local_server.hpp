#pragma once
// A cpp-httplib server on 127.0.0.1 and a port the system picks, listening on
// its own thread for the life of the object. Counts the requests it received.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class LocalServer {
public:
    LocalServer() {
        server.set_logger(
            [this](const httplib::Request&, const httplib::Response&) { ++requests; });
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;
    ~LocalServer() { stop(); }

    // Call after the handlers are registered.
    void start() {
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // stop() only reaches a server that is already running.
        while (!server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void stop() {
        stopping = true;
        server.stop();
        if (thread.joinable()) {
            thread.join();
        }
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    httplib::Server server;
    int port = 0;
    std::atomic<int> requests{0};
    // Handlers that wait check this so that the test ends promptly.
    std::atomic<bool> stopping{false};

private:
    std::thread thread;
};

#pragma once
// An update server in the test process: a cpp-httplib server on 127.0.0.1 and
// a port the system picks, serving an in-memory tree of files by URL path,
// with faults that can be injected per path. Records every request's path
// (decoded) and raw target so tests can check what the client asked for.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct PathFault {
    // Requests answered with failStatus before the file is served; -1: always.
    int failures = 0;
    int failStatus = 404;
    // Requests that get no answer at all before the file is served.
    int stalls = 0;
    // Served in place of the file, on every request that is served.
    std::optional<std::string> wrongBody;

    static PathFault failing(int times, int status = 404) {
        PathFault fault;
        fault.failures = times;
        fault.failStatus = status;
        return fault;
    }
    static PathFault stalling(int times) {
        PathFault fault;
        fault.stalls = times;
        return fault;
    }
    static PathFault servingWrong(std::string body) {
        PathFault fault;
        fault.wrongBody = std::move(body);
        return fault;
    }
};

class UpdateServer {
public:
    UpdateServer() {
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            answer(request, response);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;
    ~UpdateServer() {
        stopping_ = true;
        server_.stop();
        thread_.join();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void setFile(const std::string& urlPath, std::string body) {
        std::lock_guard lock(mutex_);
        files_[urlPath] = std::move(body);
    }
    void removeFile(const std::string& urlPath) {
        std::lock_guard lock(mutex_);
        files_.erase(urlPath);
    }
    void setFault(const std::string& urlPath, PathFault fault) {
        std::lock_guard lock(mutex_);
        faults_[urlPath] = std::move(fault);
    }

    int requestsFor(const std::string& urlPath) const {
        std::lock_guard lock(mutex_);
        int count = 0;
        for (const auto& path : paths_) {
            count += path == urlPath ? 1 : 0;
        }
        return count;
    }
    std::vector<std::string> requestedPaths() const {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    std::vector<std::string> requestedTargets() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    void answer(const httplib::Request& request, httplib::Response& response) {
        std::unique_lock lock(mutex_);
        paths_.push_back(request.path);
        targets_.push_back(request.target);
        PathFault* fault = nullptr;
        if (auto found = faults_.find(request.path); found != faults_.end()) {
            fault = &found->second;
        }
        if (fault != nullptr && fault->stalls > 0) {
            --fault->stalls;
            lock.unlock();
            // Holds the connection without a byte until the client gives up.
            while (!stopping_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return;
        }
        if (fault != nullptr && fault->failures != 0) {
            if (fault->failures > 0) {
                --fault->failures;
            }
            response.status = fault->failStatus;
            response.set_content("<html>failure</html>", "text/html");
            return;
        }
        if (fault != nullptr && fault->wrongBody) {
            response.set_content(*fault->wrongBody, "application/octet-stream");
            return;
        }
        const auto file = files_.find(request.path);
        if (file == files_.end()) {
            response.status = 404;
            response.set_content("<html>not found</html>", "text/html");
            return;
        }
        response.set_content(file->second, "application/octet-stream");
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::map<std::string, PathFault> faults_;
    std::vector<std::string> paths_;
    std::vector<std::string> targets_;
};

#include "tools/guarded_http_server.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Threads beyond the connection cap, so that refusing a connection never
// waits for one that is served.
constexpr std::size_t refusingThreads = 16;
// What a refused client may still have sent is read and dropped, up to this
// much, so that the refusal reaches it before the connection closes.
constexpr std::size_t drainedBytes = 64 * 1024;

// Starts a thread whenever a connection finds none idle, up to `most`; the
// threads then wait for the next connections until the server stops. Every
// accepted connection is run, even while stopping, so none is left open.
class ConnectionThreads : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(std::size_t most) : most_(most) {}

    void enqueue(std::function<void()> job) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (jobs_.size() > idle_ && threads_.size() < most_) {
            threads_.emplace_back([this] { work(); });
        }
        wake_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& thread : threads_) {
            thread.join();
        }
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty()) {
                return;
            }
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const std::size_t most_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

// A connection's bytes, read ahead into a small buffer. While a request's
// head is read, every byte handed to httplib counts against the budget and
// every read against the deadline; past either, reads fail and the stream
// keeps why, and httplib's own answer is dropped so that ours goes out.
class GuardedStream : public httplib::Stream {
public:
    GuardedStream(socket_t sock, const ServerLimits& limits) : sock_(sock), limits_(limits) {}

    // Waits, up to the read timeout, for the first byte of the connection's
    // next request, then starts its deadline and budget. False when none came.
    bool awaitRequest() {
        counting_ = false;
        headBytes_ = 0;
        headLines_ = 0;
        if (begin_ == end_ && fill() <= 0) {
            return false;
        }
        counting_ = true;
        deadline_ = Clock::now() + limits_.requestDeadline;
        return true;
    }

    std::optional<Refusal> refusal() const { return refusal_; }

    bool is_readable() const override { return !refusal_; }
    bool is_writable() const override { return !refusal_; }

    ssize_t read(char* ptr, size_t size) override {
        if (refusal_) {
            return -1;
        }
        if (begin_ == end_) {
            const auto got = fill();
            if (got <= 0) {
                if (got < 0 && counting_ && !refusal_) {
                    refusal_ = Refusal::TooSlow;
                }
                return got < 0 || refusal_ ? -1 : 0;
            }
        }
        const std::size_t length = std::min(size, end_ - begin_);
        const char* first = buffer_.data() + begin_;
        if (counting_) {
            headBytes_ += length;
            headLines_ += static_cast<std::size_t>(std::count(first, first + length, '\n'));
            // The request line and the blank line that ends the head are
            // lines too.
            if (headBytes_ > limits_.headerBytes || headLines_ > limits_.headerLines + 2) {
                refusal_ = Refusal::HeaderTooLarge;
                return -1;
            }
        }
        std::copy(first, first + length, ptr);
        begin_ += length;
        return static_cast<ssize_t>(length);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (refusal_) {
            return static_cast<ssize_t>(size);
        }
        return httplib::detail::send_socket(sock_, ptr, size, CPPHTTPLIB_SEND_FLAGS);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip.clear();
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip.clear();
        port = 0;
    }
    socket_t socket() const override { return sock_; }

private:
    // Bytes read into the empty buffer: 0 when the client closed, below 0
    // when the read failed or timed out, or the request missed its deadline.
    ssize_t fill() {
        const auto got = httplib::detail::read_socket(sock_, buffer_.data(), buffer_.size(),
                                                      CPPHTTPLIB_RECV_FLAGS);
        begin_ = 0;
        end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
        // Each read waits at most the read timeout, so a head that trickles
        // in is cut at most that long after its deadline.
        if (got > 0 && counting_ && Clock::now() > deadline_) {
            refusal_ = Refusal::TooSlow;
            return -1;
        }
        return got;
    }

    socket_t sock_;
    const ServerLimits& limits_;
    std::array<char, 4096> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool counting_ = false;
    Clock::time_point deadline_{};
    std::size_t headBytes_ = 0;
    std::size_t headLines_ = 0;
    std::optional<Refusal> refusal_;
};

std::string refusalAnswer(Refusal why) {
    std::string status;
    std::string body;
    switch (why) {
        case Refusal::TooManyConnections:
            status = "503 Service Unavailable";
            body = "Too many connections; try again shortly.\n";
            break;
        case Refusal::HeaderTooLarge:
            status = "431 Request Header Fields Too Large";
            body = "The request's header is too large.\n";
            break;
        case Refusal::TooSlow:
        case Refusal::count:
            status = "408 Request Timeout";
            body = "The request took too long to arrive.\n";
            break;
    }
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

bool carriesBody(const httplib::Request& request) {
    return request.has_header("Transfer-Encoding") ||
           (request.has_header("Content-Length") &&
            request.get_header_value("Content-Length") != "0");
}

// Whether the last answer on this thread's connection left a request body
// unread. Set by the logger, which httplib calls after every answer on the
// connection's thread, however the request was answered: some answers (to a
// Range header httplib cannot read) come before any handler.
thread_local bool bodyLeftUnread = false;

}  // namespace

GuardedHttpServer::GuardedHttpServer(const ServerLimits& limits) : limits_(limits) {
    const auto split = [](std::chrono::milliseconds duration) {
        return std::pair<time_t, time_t>(static_cast<time_t>(duration.count() / 1000),
                                         static_cast<time_t>(duration.count() % 1000 * 1000));
    };
    // httplib gives each accepted socket these as its system timeouts, so
    // every read and write below waits at most that long.
    const auto [readSeconds, readMicroseconds] = split(limits_.readTimeout);
    set_read_timeout(readSeconds, readMicroseconds);
    const auto [writeSeconds, writeMicroseconds] = split(limits_.writeTimeout);
    set_write_timeout(writeSeconds, writeMicroseconds);
    set_logger([](const httplib::Request& request, const httplib::Response&) {
        bodyLeftUnread = bodyLeftUnread || carriesBody(request);
    });
    new_task_queue = [this] {
        return new ConnectionThreads(limits_.connections + refusingThreads);
    };
}

void GuardedHttpServer::widenBacklog() {
    // httplib listens with a fixed backlog; listening again on the same
    // socket only changes it. The call is the same on every system, and
    // httplib's header declares it.
    if (svr_sock_ != INVALID_SOCKET) {
        ::listen(svr_sock_, limits_.listenBacklog);
    }
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
    if (openConnections_.fetch_add(1) >= limits_.connections) {
        refuse(sock, Refusal::TooManyConnections);
    } else {
        serveConnection(sock);
    }
    --openConnections_;
    httplib::detail::close_socket(sock);
    return true;
}

void GuardedHttpServer::serveConnection(socket_t sock) {
    GuardedStream stream(sock, limits_);
    for (std::size_t served = 0; served < keep_alive_max_count_; ++served) {
        if (svr_sock_ == INVALID_SOCKET || !stream.awaitRequest()) {
            return;
        }
        bool clientCloses = false;
        bodyLeftUnread = false;
        const bool answered = process_request(stream, served + 1 == keep_alive_max_count_,
                                              clientCloses, [](httplib::Request& request) {
                                                  // Its body would be read as the next
                                                  // request: this one is the last.
                                                  if (carriesBody(request)) {
                                                      request.headers.erase("Connection");
                                                      request.set_header("Connection", "close");
                                                  }
                                              });
        if (const auto why = stream.refusal()) {
            refuse(sock, *why);
            return;
        }
        if (bodyLeftUnread) {
            drain(sock);
        }
        if (!answered || clientCloses || bodyLeftUnread) {
            return;
        }
    }
}

void GuardedHttpServer::refuse(socket_t sock, Refusal why) {
    ++refusals_[static_cast<std::size_t>(why)];
    const std::string answer = refusalAnswer(why);
    std::size_t sent = 0;
    while (sent < answer.size()) {
        const auto wrote = httplib::detail::send_socket(
            sock, answer.data() + sent, answer.size() - sent, CPPHTTPLIB_SEND_FLAGS);
        if (wrote <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    drain(sock);
}

void GuardedHttpServer::drain(socket_t sock) const {
    const auto until = Clock::now() + limits_.readTimeout;
    std::array<char, 4096> dropped{};
    for (std::size_t drained = 0; drained < drainedBytes && Clock::now() < until;) {
        const auto got = httplib::detail::read_socket(sock, dropped.data(), dropped.size(),
                                                      CPPHTTPLIB_RECV_FLAGS);
        if (got <= 0) {
            return;
        }
        drained += static_cast<std::size_t>(got);
    }
}

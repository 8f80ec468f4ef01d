// A TCP proxy that makes loopback look like a distant server, for the
// network benchmark: every byte waits half the round trip in each direction,
// and a new connection's first bytes wait one more round trip, the cost of
// the TCP handshake that loopback does not have. Counts the connections it
// accepts and the bytes it delivers.
//
//   bench_delay_proxy --listen PORT --to PORT --rtt-ms MS [--log FILE]
//
// Listens on 127.0.0.1:PORT (0 picks one) and prints "listening PORT" once
// ready. FILE receives "open ID" when a connection is accepted and
// "close ID up BYTES down BYTES" when both its directions ended (up: client
// to server, down: server to client, as delivered).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes held per direction before the proxy stops reading: a little more
// than a fast link's bandwidth-delay product, so a capped client side is
// not fed from an unbounded buffer.
constexpr std::size_t maxHeldBytes = 4 * 1024 * 1024;
constexpr std::size_t readBytes = 64 * 1024;

struct Chunk {
    Clock::time_point due;
    std::string bytes;  // empty: the sender closed its side
};

// One direction of a connection: a reader stamps what arrives, a writer
// passes it on once its time has come.
class DelayedPipe {
public:
    DelayedPipe(int from, int to, Clock::duration delay, Clock::time_point notBefore)
        : from_(from), to_(to), delay_(delay), notBefore_(notBefore) {}

    void run() {
        std::thread reader([this] { readLoop(); });
        writeLoop();
        reader.join();
    }
    std::uint64_t delivered() const { return delivered_; }

private:
    void readLoop() {
        std::vector<char> buffer(readBytes);
        while (true) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return held_ < maxHeldBytes || failed_; });
                if (failed_) {
                    return;
                }
            }
            const ssize_t got = ::recv(from_, buffer.data(), buffer.size(), 0);
            const auto due = std::max(Clock::now(), notBefore_) + delay_;
            std::lock_guard lock(mutex_);
            if (got <= 0) {
                queue_.push_back({due, {}});
                changed_.notify_all();
                return;
            }
            queue_.push_back({due, std::string(buffer.data(), static_cast<std::size_t>(got))});
            held_ += static_cast<std::size_t>(got);
            changed_.notify_all();
        }
    }

    void writeLoop() {
        while (true) {
            Chunk chunk;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !queue_.empty(); });
                chunk = std::move(queue_.front());
                queue_.pop_front();
            }
            std::this_thread::sleep_until(chunk.due);
            if (chunk.bytes.empty()) {
                ::shutdown(to_, SHUT_WR);
                return;
            }
            std::size_t sent = 0;
            while (sent < chunk.bytes.size()) {
                const ssize_t wrote =
                    ::send(to_, chunk.bytes.data() + sent, chunk.bytes.size() - sent, MSG_NOSIGNAL);
                if (wrote <= 0) {
                    // The receiver is gone: stop both sides of this direction.
                    ::shutdown(from_, SHUT_RD);
                    std::lock_guard lock(mutex_);
                    failed_ = true;
                    changed_.notify_all();
                    return;
                }
                sent += static_cast<std::size_t>(wrote);
                delivered_ += static_cast<std::uint64_t>(wrote);
            }
            std::lock_guard lock(mutex_);
            held_ -= chunk.bytes.size();
            changed_.notify_all();
        }
    }

    int from_;
    int to_;
    Clock::duration delay_;
    Clock::time_point notBefore_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> queue_;
    std::size_t held_ = 0;
    bool failed_ = false;
    std::atomic<std::uint64_t> delivered_{0};
};

class EventLog {
public:
    explicit EventLog(const std::string& path) {
        if (!path.empty()) {
            out_.open(path, std::ios::app);
        }
    }
    void line(const std::string& text) {
        std::lock_guard lock(mutex_);
        if (out_.is_open()) {
            out_ << text << std::endl;
        }
    }

private:
    std::mutex mutex_;
    std::ofstream out_;
};

void setNoDelay(int socket) {
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

int connectTo(int port) {
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (upstream < 0 ||
        ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (upstream >= 0) {
            ::close(upstream);
        }
        return -1;
    }
    setNoDelay(upstream);
    return upstream;
}

void relay(int client, int id, int serverPort, Clock::duration oneWay, EventLog& log) {
    const auto accepted = Clock::now();
    log.line("open " + std::to_string(id));
    const int upstream = connectTo(serverPort);
    std::uint64_t up = 0;
    std::uint64_t down = 0;
    if (upstream >= 0) {
        setNoDelay(client);
        // The client's request would only have left after the handshake's
        // round trip.
        DelayedPipe toServer(client, upstream, oneWay, accepted + 2 * oneWay);
        DelayedPipe toClient(upstream, client, oneWay, Clock::time_point{});
        std::thread upward([&] { toServer.run(); });
        toClient.run();
        // The server has finished: the client's side ends too.
        ::shutdown(client, SHUT_RD);
        upward.join();
        up = toServer.delivered();
        down = toClient.delivered();
        ::close(upstream);
    }
    ::close(client);
    log.line("close " + std::to_string(id) + " up " + std::to_string(up) + " down " +
             std::to_string(down));
}

int usage() {
    std::cerr << "usage: bench_delay_proxy --listen PORT --to PORT --rtt-ms MS [--log FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int listenPort = -1;
    int serverPort = -1;
    double rttMs = -1;
    std::string logPath;
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string option = argv[index];
        const char* value = argv[index + 1];
        if (option == "--listen") {
            listenPort = std::atoi(value);
        } else if (option == "--to") {
            serverPort = std::atoi(value);
        } else if (option == "--rtt-ms") {
            rttMs = std::atof(value);
        } else if (option == "--log") {
            logPath = value;
        } else {
            return usage();
        }
    }
    if (argc % 2 == 0 || listenPort < 0 || serverPort <= 0 || rttMs < 0) {
        return usage();
    }
    std::signal(SIGPIPE, SIG_IGN);
    const auto oneWay = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(rttMs / 2));

    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(listenPort));
    socklen_t length = sizeof(address);
    if (::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listening, 512) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("bench_delay_proxy: listen");
        return 1;
    }
    std::cout << "listening " << ntohs(address.sin_port) << std::endl;

    EventLog log(logPath);
    int connections = 0;
    while (true) {
        const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        const int id = ++connections;
        std::thread([=, &log] { relay(client, id, serverPort, oneWay, log); }).detach();
    }
}

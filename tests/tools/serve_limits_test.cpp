// kestrel serve's server under the floods an exposed server meets: slow
// clients, oversized heads, bodies, too many connections. Raw sockets (POSIX
// calls), so that a client can send what no HTTP library would.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "support/curl_fetch.hpp"
#include "support/test_files.hpp"
#include "support/tool_fixture.hpp"
#include "tools/static_server.hpp"

namespace {

using namespace std::chrono_literals;

// A far bound: the process serving and flooding stays near 20 MB; reading a
// flood into memory took it to hundreds.
constexpr long residentLimitKiB = 100 * 1024;

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// A few hundred connections need more descriptors than a shell's usual 1024.
void allowManyDescriptors() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

bool isWhole(const std::string& answer) {
    const auto headEnd = answer.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        return false;
    }
    const std::string field = "\r\nContent-Length: ";
    const auto length = answer.find(field);
    if (length == std::string::npos || length > headEnd) {
        return false;  // the server's close ends it
    }
    return answer.size() - headEnd - 4 >= std::stoul(answer.substr(length + field.size()));
}

std::string statusLineOf(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

// One TCP connection to the loopback address, sending exactly what it is told.
class RawClient {
public:
    explicit RawClient(int port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = socket_ >= 0 && ::connect(socket_, reinterpret_cast<const sockaddr*>(&address),
                                               sizeof address) == 0;
        // A server that never answers fails the test instead of hanging it.
        timeval wait{30, 0};
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    }
    ~RawClient() {
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }

    // False once the server closed the connection.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // The server's answer: its head and as many body bytes as it names, or
    // what came before the server closed (or 30 s of silence).
    // A slow reader takes at most `chunk` bytes each `pause`.
    std::string answer(std::size_t chunk = 4096,
                       std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
        std::string text;
        std::vector<char> buffer(chunk);
        while (!isWhole(text)) {
            std::this_thread::sleep_for(pause);
            const auto got = ::recv(socket_, buffer.data(), buffer.size(), 0);
            if (got <= 0) {
                break;
            }
            text.append(buffer.data(), static_cast<std::size_t>(got));
        }
        return text;
    }

    // Whatever else comes before the server closes the connection.
    std::string rest() {
        std::string text;
        char buffer[4096];
        for (;;) {
            const auto got = ::recv(socket_, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return text;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    int socket_;
    bool connected_ = false;
};

// A served folder with limits small enough for a test to reach.
class ServeLimitsTest : public ::testing::Test {
protected:
    void start(const ServerLimits& limits) {
        writeFile(folder.path() / "dayz" / "latest.txt", "launcher_md5 = x\n");
        server = std::make_unique<StaticServer>(folder.path(), limits);
        port = server->start("127.0.0.1", 0);
        ASSERT_GT(port, 0);
    }

    // A plain request from a well-behaved client, on a connection of its own.
    long probe() {
        CurlSession curl;
        return curl.get("http://127.0.0.1:" + std::to_string(port) + "/dayz/latest.txt").status;
    }

    TemporaryFolder folder;
    std::unique_ptr<StaticServer> server;
    int port = 0;
};

// Hundreds of clients sending their heads a byte a second hold no thread the
// others need: a plain request is answered meanwhile, every second.
TEST_F(ServeLimitsTest, SlowClientsLeaveRoomForOthers) {
    allowManyDescriptors();
    start({});
    const std::string head = "GET /dayz/latest.txt HTTP/1.1\r\nHost: slow\r\n\r\n";
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int index = 0; index < 500; ++index) {
        slow.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(slow.back()->connected()) << "connection " << index;
    }
    for (std::size_t byte = 0; byte < 4; ++byte) {
        for (auto& client : slow) {
            EXPECT_TRUE(client->send(head.substr(byte, 1))) << "a slow client was cut early";
        }
        EXPECT_EQ(probe(), 200) << "while 500 clients send byte " << byte;
        std::this_thread::sleep_for(1s);
    }
    EXPECT_LT(residentKiB(), residentLimitKiB);
}

// A head that trickles in, each byte well within the read timeout, is cut at
// the request's deadline with a 408; so is one that stops halfway.
TEST_F(ServeLimitsTest, AHeadMustArriveWithinTheDeadline) {
    ServerLimits limits;
    limits.requestDeadline = 1s;
    limits.readTimeout = 3s;
    start(limits);
    const std::string head =
        "GET /dayz/latest.txt HTTP/1.1\r\nHost: slow\r\nX-Padding: " + std::string(400, 'p') +
        "\r\n\r\n";
    RawClient trickle(port);
    std::size_t sent = 0;
    while (sent < head.size() && trickle.send(head.substr(sent, 1))) {
        ++sent;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_LT(sent, head.size()) << "the whole head was taken, over about "
                                 << head.size() * 50 / 1000 << " s";
    EXPECT_EQ(statusLineOf(trickle.answer()), "HTTP/1.1 408 Request Timeout");

    RawClient halfway(port);
    ASSERT_TRUE(halfway.send(head.substr(0, 30)));
    EXPECT_EQ(statusLineOf(halfway.answer()), "HTTP/1.1 408 Request Timeout");
    EXPECT_EQ(server->refusals(Refusal::TooSlow), 2u);
    EXPECT_EQ(probe(), 200);
}

// The deadline is for the head of each request: a connection that stays
// open across it serves its next request, and a download that takes longer
// than it is never cut.
TEST_F(ServeLimitsTest, TheDeadlineNeverCutsADownloadNorALaterRequest) {
    ServerLimits limits;
    limits.requestDeadline = 1s;
    limits.readTimeout = 3s;
    start(limits);
    const std::string body = patternText(16 << 20, 'd');
    writeFile(folder.path() / "dayz" / "big.pbo", body);
    RawClient client(port);
    ASSERT_TRUE(client.send("GET /dayz/latest.txt HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(statusLineOf(client.answer()), "HTTP/1.1 200 OK");
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(client.send("GET /dayz/big.pbo HTTP/1.1\r\n\r\n"));
    const std::string answer = client.answer(256 * 1024, 50ms);
    EXPECT_EQ(statusLineOf(answer), "HTTP/1.1 200 OK");
    EXPECT_TRUE(answer.ends_with(body))
        << "the download was cut after " << answer.size() << " bytes";
}

// Heads over the budget, many connections at once each sending 300 MB of
// header lines, or of body: each is refused or answered without the flood
// being read, and memory stays bounded.
TEST_F(ServeLimitsTest, FloodsAreRefusedWithoutBeingRead) {
    start({});
    const std::string line = "X-Flood: " + std::string(1000, 'f') + "\r\n";
    struct Case {
        const char* name;
        std::string head;
        std::string repeated;  // sent after the head, up to 300 MB
        const char* status;
    };
    const std::vector<Case> cases = {
        {"header lines", "GET /dayz/latest.txt HTTP/1.1\r\nHost: flood\r\n", line,
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"a header line without end", "GET /dayz/latest.txt HTTP/1.1\r\nX-Long: ",
         std::string(64 * 1024, 'l'), "HTTP/1.1 431 Request Header Fields Too Large"},
        {"many short lines", "GET /dayz/latest.txt HTTP/1.1\r\n", "A: b\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"request line", "GET /", std::string(64 * 1024, 'u'),
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"POST body", "POST /dayz/latest.txt HTTP/1.1\r\nContent-Length: 314572800\r\n\r\n",
         std::string(64 * 1024, 'b'), "HTTP/1.1 405 Method Not Allowed"},
        {"chunked PUT body",
         "PUT /dayz/latest.txt HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10000\r\n",
         std::string(64 * 1024, 'b'), "HTTP/1.1 405 Method Not Allowed"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::thread> floods;
        std::vector<std::string> statuses(4);
        std::vector<std::size_t> sentBytes(statuses.size());
        for (std::size_t index = 0; index < statuses.size(); ++index) {
            floods.emplace_back([&, index] {
                RawClient client(port);
                bool open = client.send(row.head);
                std::size_t sent = 0;
                while (open && sent < (300u << 20)) {
                    open = client.send(row.repeated);
                    sent += open ? row.repeated.size() : 0;
                }
                sentBytes[index] = sent;
                statuses[index] = statusLineOf(client.answer());
            });
        }
        for (auto& flood : floods) {
            flood.join();
        }
        std::size_t answered = 0;
        for (std::size_t index = 0; index < statuses.size(); ++index) {
            EXPECT_LT(sentBytes[index], 300u << 20) << "the server took the whole flood";
            // A refused client still sending may see its connection reset
            // before the answer; most read it.
            if (!statuses[index].empty()) {
                EXPECT_EQ(statuses[index], row.status);
                ++answered;
            }
        }
        EXPECT_GT(answered, 0u) << "no flooding client read the server's answer";
        EXPECT_LT(residentKiB(), residentLimitKiB);
        EXPECT_EQ(probe(), 200);
    }
}

// A request with a body is answered without its body being read (most
// bodies here are never sent), and its connection then closed: a body that
// held a request would otherwise be answered as the next one.
TEST_F(ServeLimitsTest, BodiesAreNeverWaitedForNorTakenForRequests) {
    // The server waits this long for a client to close after its answer.
    start({.readTimeout = 500ms});
    const std::string hidden = "GET /dayz/latest.txt HTTP/1.1\r\n\r\n";
    const std::string hiddenLength = std::to_string(hidden.size());
    struct Case {
        std::string request;
        const char* status;
    };
    const std::vector<Case> cases = {
        {"POST /dayz/latest.txt HTTP/1.1\r\nContent-Length: 1000\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed"},
        {"PUT /dayz/new.txt HTTP/1.1\r\nContent-Length: 1000\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed"},
        {"PUT /dayz/new.txt HTTP/1.1\r\nContent-Length: 1000\r\nExpect: 100-continue\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed"},
        {"DELETE /dayz/latest.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"GET /dayz/latest.txt HTTP/1.1\r\nContent-Length: 1000\r\n\r\n", "HTTP/1.1 200 OK"},
        {"POST /dayz/latest.txt HTTP/1.1\r\nContent-Length: " + hiddenLength + "\r\n\r\n" + hidden,
         "HTTP/1.1 405 Method Not Allowed"},
        {"GET /dayz/latest.txt HTTP/1.1\r\nContent-Length: " + hiddenLength + "\r\n\r\n" + hidden,
         "HTTP/1.1 200 OK"},
        // httplib answers this Range header before any handler.
        {"POST /dayz/latest.txt HTTP/1.1\r\nRange: bytes=1-0x\r\nContent-Length: " + hiddenLength +
             "\r\n\r\n" + hidden,
         "HTTP/1.1 405 Method Not Allowed"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.request);
        RawClient client(port);
        ASSERT_TRUE(client.send(row.request));
        const std::string answer = client.answer();
        EXPECT_EQ(statusLineOf(answer), row.status) << answer;
        if (std::string_view(row.status).ends_with("405 Method Not Allowed")) {
            EXPECT_NE(answer.find("Allow: GET, HEAD\r\n"), std::string::npos) << answer;
        }
        EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << answer;
        EXPECT_EQ(client.rest(), "") << "a second answer on the connection";
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "dayz" / "new.txt"));
}

// Over the cap of open connections, a client gets a 503 at once; once one
// closes, the next is served.
TEST_F(ServeLimitsTest, ConnectionsOverTheCapAreRefused) {
    ServerLimits limits;
    limits.connections = 3;
    start(limits);
    std::vector<std::unique_ptr<RawClient>> open;
    for (int index = 0; index < 3; ++index) {
        open.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(open.back()->send("GET /dayz/latest.txt HTTP/1.1\r\n"));
    }
    // Until the held connections' threads run, an extra one may be served.
    for (int attempt = 0; server->refusals(Refusal::TooManyConnections) == 0; ++attempt) {
        ASSERT_LT(attempt, 1000) << "a fourth connection was never refused";
        RawClient extra(port);
        extra.send("GET /dayz/latest.txt HTTP/1.1\r\nConnection: close\r\n\r\n");
        const std::string answer = extra.answer();
        if (!answer.starts_with("HTTP/1.1 200")) {
            EXPECT_EQ(statusLineOf(answer), "HTTP/1.1 503 Service Unavailable");
        }
    }
    EXPECT_EQ(probe(), 503);
    open.front()->send("Connection: close\r\n\r\n");
    EXPECT_EQ(statusLineOf(open.front()->answer()).substr(0, 12), "HTTP/1.1 200");
    open.erase(open.begin());
    // The closed connection's thread ends a moment after its answer.
    long status = 0;
    for (int attempt = 0; status != 200; ++attempt) {
        ASSERT_LT(attempt, 1000) << "the freed place was never taken";
        status = probe();
        ASSERT_TRUE(status == 200 || status == 503) << status;
    }
}

}  // namespace

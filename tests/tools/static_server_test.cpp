/*
 * Tests the static file server and the serve command built on it by starting them on port 0 of a
 * loopback address and fetching from them through the libcurl helpers. The StaticServer tests
 * check that only files below the served folder come back, that Range answers match a recorded
 * JSON table, that one connection carries a long run of mixed requests, and that files past 4 GiB
 * are streamed and ranged. ServeInBackground runs serveCommand on a thread until its port callback
 * reports a port or the command ends, and stop() raises the flag the command polls and joins. The
 * command tests check exit codes, console text, warnings about the tree's update servers, IPv6
 * bracketing and address checks in publish and sync.
 */
#include "tools/static_server.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "net/http_transfer.hpp"
#include "support/curl_fetch.hpp"
#include "support/environment.hpp"
#include "support/test_files.hpp"
#include "support/test_http_server.hpp"
#include "support/tool_fixture.hpp"

namespace fs = std::filesystem;

namespace {

TEST(StaticServerTest, ServesFilesBelowTheFolderOnly) {
    TemporaryFolder folder;
    const fs::path root = folder.path() / "tree";
    writeFile(root / "dayz" / "latest.txt", "launcher_md5 = x\n");
    // The space and percent sign in the name force the request path to be percent-decoded, and the
    // 700,000-byte body is large enough to check that a long answer arrives whole.
    writeFile(root / "dayz" / "DZKestrelmor" / "a b%.pbo", patternText(700'000, 'q'));
    // secret.txt sits one level above the served root, so any request that escapes the tree would
    // reach it and turn its case into a success.
    writeFile(folder.path() / "secret.txt", "outside the tree");

    StaticServer server(root);
    // start() with port 0 returns the port it was given, and every case URL is built on it.
    const std::string base = "http://127.0.0.1:" + std::to_string(server.start("127.0.0.1", 0));

    struct Case {
        const char* name;
        const char* path;  // as sent
        // std::nullopt means the request must fail; a value is the exact body expected.
        std::optional<std::string> body;
    };
    // The last four cases reach secret.txt from /dayz or the root, plainly or with %2e, %2f and
    // %5c; each must be refused after decoding as well as before. A folder such as /dayz must also
    // fail rather than return a listing.
    const std::vector<Case> cases = {
        {"plain file", "/dayz/latest.txt", "launcher_md5 = x\n"},
        {"percent-encoded name, streamed", "/dayz/DZKestrelmor/a%20b%25.pbo",
         patternText(700'000, 'q')},
        {"folder", "/dayz", std::nullopt},
        {"missing", "/dayz/news.txt", std::nullopt},
        {"dot-dot", "/dayz/../../secret.txt", std::nullopt},
        {"encoded dot-dot", "/%2e%2e/secret.txt", std::nullopt},
        {"encoded slash and dot-dot", "/dayz%2f..%2f..%2fsecret.txt", std::nullopt},
        {"backslash", "/dayz%5clatest.txt", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::string body;
        const bool ok = downloadToString(base + row.path, body);
        EXPECT_EQ(ok, row.body.has_value()) << row.path << " answered with " << body.substr(0, 80);
        if (row.body && ok) {
            // EXPECT_TRUE on == keeps a failed 700,000-byte comparison from printing both bodies;
            // only the received size is reported.
            EXPECT_TRUE(body == *row.body) << "wrong body of " << body.size() << " bytes";
        }
    }
}

// A file of the Range table: byte i is the letter 'a' + i % 26.
std::string tableFileBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t index = 0; index < size; ++index) {
        // For example, size 28 gives a through z followed by "ab", because index 26 wraps back to
        // 'a'.
        bytes[index] = static_cast<char>('a' + index % 26);
    }
    return bytes;
}

// nginx's answers to Range headers, recorded in one table that the nginx
// tests hold nginx to (tests/nginx/range_answers.json), are the answers of
// both servers we run: kestrel serve's and the one the tests run in process.
TEST(RangeAnswersTest, OurServersAnswerRangesAsNginxDoes) {
    // RANGE_ANSWERS_FILE is a macro that names the recorded table; without it the test stops here.
    std::ifstream in(RANGE_ANSWERS_FILE);
    ASSERT_TRUE(in) << "cannot read " << RANGE_ANSWERS_FILE;
    const auto table = nlohmann::json::parse(in);
    TemporaryFolder folder;
    for (const auto& [path, size] : table.at("files").items()) {
        // The leading '/' is dropped because appending an absolute path with operator/ would
        // replace the temporary folder instead of extending it.
        writeFile(folder.path() / path.substr(1), tableFileBytes(size.get<std::size_t>()));
    }
    StaticServer kestrelServe(folder.path());
    const int port = kestrelServe.start("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    TestHttpServer testServer;
    // Both servers serve the same folder, so each row is checked against identical files.
    testServer.serveFolder(folder.path());
    const std::pair<std::string, std::string> servers[] = {
        {"kestrel serve", "http://127.0.0.1:" + std::to_string(port)},
        {"test server", testServer.base()},
    };
    for (const auto& [server, base] : servers) {
        // One session per server lets the rows reuse its connection, so they also check that every
        // kind of answer leaves the connection usable.
        CurlSession curl;
        for (const auto& row : table.at("rows")) {
            SCOPED_TRACE(server + ": " + row.at("name").get<std::string>());
            // nginx's several parts in one answer are the whole file here.
            const auto& expected = row.contains("parts") ? row.at("ours") : row;
            // Rows without a path use /dayz/a.pbo, and the table's files must list that path
            // because the body check below looks it up with at().
            const std::string path = row.value("path", "/dayz/a.pbo");
            FetchOptions options;
            options.head = row.value("method", "GET") == "HEAD";
            if (row.contains("range")) {
                options.headers.push_back("Range: " + row.at("range").get<std::string>());
            }
            const Fetched got = curl.get(base + path, options);
            // A transport failure ends the test, since the status and header checks below would be
            // meaningless.
            ASSERT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
            EXPECT_EQ(got.status, expected.at("status").get<long>()) << got.headers;
            if (expected.contains("contentRange")) {
                EXPECT_TRUE(got.hasHeader("Content-Range: " +
                                          expected.at("contentRange").get<std::string>()))
                    << got.headers;
            } else {
                // When no Content-Range is expected, the header must be absent, not merely
                // different.
                EXPECT_EQ(got.headers.find("Content-Range"), std::string::npos) << got.headers;
            }
            if (expected.contains("body")) {
                // body holds a pair of first byte and length; for example [10, 5] expects "klmno",
                // bytes 10 to 14 of the table pattern.
                const auto first = expected.at("body").at(0).get<std::size_t>();
                const auto length = expected.at("body").at(1).get<std::size_t>();
                EXPECT_TRUE(got.hasHeader("Content-Length: " + std::to_string(length)))
                    << got.headers;
                const std::string content =
                    tableFileBytes(table.at("files").at(path).get<std::size_t>());
                // A HEAD answer must carry the same Content-Length as GET but an empty body.
                EXPECT_EQ(got.body, options.head ? "" : content.substr(first, length));
            }
        }
    }
}

// A folder served on a free port of this machine.
class ServedFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(root / "dayz" / "a.pbo", body);
        const int port = server.start("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        base = "http://127.0.0.1:" + std::to_string(port);
    }

    // Members are initialised in declaration order: root depends on folder and server on root, so
    // this order must be kept.
    TemporaryFolder folder;
    const fs::path root = folder.path() / "tree";
    const std::string body = patternText(1000, 'a');
    StaticServer server{root};
    std::string base;
};

TEST_F(ServedFolderTest, OneConnectionCarriesEveryRequestOfAClient) {
    // Requests of every kind, in a long row, as an update run sends them.
    const std::vector<FetchOptions> kinds = {
        {}, {{"Range: bytes=100-"}}, {{}, true}, {{"Range: bytes=2000-"}}};
    CurlSession curl;
    long connections = 0;
    for (int index = 0; index < 500; ++index) {
        // The missing file falls on indices 3, 10, 17 and 24, whose index % 4 values are 3, 2, 1
        // and 0, so every kind is also sent for a file that does not exist.
        const bool missing = index % 7 == 3;
        const Fetched got =
            curl.get(base + (missing ? "/dayz/none.pbo" : "/dayz/a.pbo"), kinds[index % 4]);
        ASSERT_EQ(got.code, CURLE_OK) << "request " << index;
        connections += got.newConnections;
    }
    // A total of one means no answer, whether an error, a HEAD or an out-of-range request, made
    // the client open a second connection.
    EXPECT_EQ(connections, 1) << "connections opened for 500 requests";
}

TEST_F(ServedFolderTest, LargeFilesAreStreamedAndRangedPastFourGiB) {
    // 5ull << 30 is 5,368,709,120 bytes, beyond what 32 bits can count.
    const std::uint64_t size = 5ull << 30;
    const auto path = root / "dayz" / "huge.pbo";
    writeFile(path, "");
    // resize_file fills the file with zero bytes, which is why the ranged body below is ten NUL
    // characters.
    fs::resize_file(path, size);
    FetchOptions options;
    // Requests the last ten bytes: Content-Range must read bytes 5368709110-5368709119/5368709120.
    options.headers = {"Range: bytes=" + std::to_string(size - 10) + "-"};
    CurlSession curl;
    const Fetched got = curl.get(base + "/dayz/huge.pbo", options);
    EXPECT_EQ(got.status, 206);
    EXPECT_TRUE(got.hasHeader("Content-Range: bytes " + std::to_string(size - 10) + "-" +
                              std::to_string(size - 1) + "/" + std::to_string(size)))
        << got.headers;
    EXPECT_EQ(got.body, std::string(10, '\0'));
    // A range that starts at the size begins past the last byte and must be answered with 416.
    options.headers = {"Range: bytes=" + std::to_string(size) + "-"};
    EXPECT_EQ(curl.get(base + "/dayz/huge.pbo", options).status, 416);
    options.headers.clear();
    options.head = true;
    EXPECT_TRUE(curl.get(base + "/dayz/huge.pbo", options)
                    .hasHeader("Content-Length: " + std::to_string(size)));
    // The first megabyte of a whole-file answer arrives without the server
    // reading the file first.
    FetchOptions start;
    // The client stops after 1 MiB, so libcurl reports CURLE_WRITE_ERROR on purpose; the 20-second
    // timeout bounds how long the server may take before it starts sending.
    start.stopAfterBytes = 1 << 20;
    start.timeoutMs = 20'000;
    const Fetched first = curl.get(base + "/dayz/huge.pbo", start);
    EXPECT_EQ(first.code, CURLE_WRITE_ERROR) << curl_easy_strerror(first.code);
    EXPECT_GE(first.body.size(), std::size_t{1} << 20);
}

}  // namespace

namespace {

// kestrel serve with `arguments`, run on a thread of the test until stop().
class ServeInBackground {
public:
    // The lambda copies arguments, so the thread does not depend on the caller's vector. The
    // constructor then polls every 5 ms until the port callback sets port_ or the command ends,
    // for example on bad arguments, in which case port() stays 0.
    explicit ServeInBackground(std::vector<std::string> arguments) {
        thread_ = std::thread([this, arguments] {
            output_ = runCommand(
                [this](std::span<const std::string> given, Console& console) {
                    return serveCommand(given, console,
                                        {[this](int chosen) { port_ = chosen; },
                                         [this] { return stopping_.load(); }});
                },
                arguments);
            // ended_ is set only after output_ has been written; stop() reads output_ after join,
            // which orders the two.
            ended_ = true;
        });
        while (port_ == 0 && !ended_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Stopping in the destructor joins the thread even when a test ends early, because destroying
    // a joinable std::thread calls std::terminate.
    ~ServeInBackground() { stop(); }
    ServeInBackground(const ServeInBackground&) = delete;
    ServeInBackground& operator=(const ServeInBackground&) = delete;

    // The port it listens on; 0 when it ended without listening.
    int port() const { return port_; }

    // What it printed and its exit code, once it stopped.
    CommandOutput stop() {
        // A second call finds the thread already joined and returns the same output.
        stopping_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return output_;
    }

private:
    // These fields are atomic because the serving thread writes them while the constructor and the
    // command's callbacks read them.
    std::atomic<int> port_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> ended_{false};
    CommandOutput output_;
    std::thread thread_;
};

TEST(ServeCommandTest, ServesUntilAskedToStop) {
    TemporaryFolder folder;
    writeFile(folder.path() / "dayz" / "latest.txt", "served by the command");
    ServeInBackground serving({folder.path().string(), "--port", "0"});
    std::string body;
    const std::string base = "http://127.0.0.1:" + std::to_string(serving.port());
    EXPECT_TRUE(downloadToString(base + "/dayz/latest.txt", body));
    EXPECT_EQ(body, "served by the command");
    const CommandOutput result = serving.stop();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("at " + base + "/"), std::string::npos)
        << "the address was not printed: " << result.out;
    body.clear();
    // A failed download after stop() shows that the listener was closed, not just the command
    // returned.
    EXPECT_FALSE(downloadToString(base + "/dayz/latest.txt", body))
        << "still serving after the stop";
}

// Refusing clients is said on the console, once for each kind of refusal.
TEST(ServeCommandTest, SaysOnceThatItRefusedAClient) {
    TemporaryFolder folder;
    ServeInBackground serving({folder.path().string(), "--port", "0"});
    FetchOptions oversized;
    // The value alone is as long as the limit, so with the "X-Big: " name the header is over it
    // and must be answered with 431.
    oversized.headers = {"X-Big: " + std::string(ServerLimits{}.headerBytes, 'b')};
    CurlSession curl;
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(
            curl.get("http://127.0.0.1:" + std::to_string(serving.port()) + "/", oversized).status,
            431);
    }
    const CommandOutput result = serving.stop();
    EXPECT_EQ(result.exitCode, 0);
    const auto first = result.err.find("refused a request whose header is over 16384 bytes");
    EXPECT_NE(first, std::string::npos) << result.err;
    // Searching for "refused" past the first match proves that three refusals of the same kind
    // produced a single line.
    EXPECT_EQ(result.err.find("refused", first + 1), std::string::npos) << result.err;
}

// A tree published for other update servers would send every sync
// elsewhere: serving it warns, naming them; a tree that names this server
// (among mirrors, or through an address of every interface) does not.
TEST(ServeCommandTest, WarnsWhenTheTreeNamesOtherUpdateServers) {
    TemporaryFolder folder;
    int port = 0;
    {
        // The probe only learns a free port, which it releases so that each case can bind that
        // same port.
        StaticServer probe(folder.path());
        port = probe.start("127.0.0.1", 0);
        probe.stop();
    }
    ASSERT_GT(port, 0);
    const std::string here = "http://127.0.0.1:" + std::to_string(port);
    struct Case {
        std::string servers;
        std::string bind;
        bool warned;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:8787", "127.0.0.1", true},
        {"https://mirror.example.org;http://10.0.0.7:" + std::to_string(port), "127.0.0.1", true},
        {here, "127.0.0.1", false},
        {here + "/", "127.0.0.1", false},
        {"https://mirror.example.org;" + here, "127.0.0.1", false},
        {"http://localhost:" + std::to_string(port), "127.0.0.1", false},
        {"http://10.0.0.7:" + std::to_string(port), "0.0.0.0", false},
    };
    for (const auto& row : cases) {
        writeFile(folder.path() / "dayz" / "latest.txt",
                  "launcher_md5 = 0123456789abcdef0123456789abcdef\nupdate_servers = " +
                      row.servers + "\nlauncher_size = 14\n");
        const auto command = [&](std::span<const std::string> arguments, Console& console) {
            // The stop predicate is true from the start, so the command returns right after
            // starting and runCommand stays on this thread; no port callback is needed.
            return serveCommand(arguments, console, {{}, [] { return true; }});
        };
        const auto result = runCommand(
            command, {folder.path().string(), "--port", std::to_string(port), "--bind", row.bind});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const bool warned = result.err.find("warning") != std::string::npos;
        EXPECT_EQ(warned, row.warned) << row.servers << " on " << row.bind << ":\n" << result.err;
        if (row.warned) {
            EXPECT_NE(result.err.find(row.servers.substr(0, row.servers.find(';'))),
                      std::string::npos)
                << result.err;
            // It must also suggest publishing with --server and this server's own address.
            EXPECT_NE(result.err.find("--server " + here), std::string::npos) << result.err;
        }
    }
}

TEST(ServeCommandTest, RefusesBadInput) {
    TemporaryFolder folder;
    // A running test server holds a port so that binding the same port fails with "cannot listen".
    TestHttpServer occupied;
    const std::string tree = folder.path().string();
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* expected;
    };
    // Usage errors exit with 2, a missing folder or a busy port with 1, and --help with 0.
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Usage: kestrel serve"},
        {{}, 2, "exactly one folder"},
        {{tree, tree}, 2, "exactly one folder"},
        {{tree + "/missing"}, 1, "does not exist"},
        {{tree, "--port", "65536"}, 2, "not a port number"},
        {{tree, "--port", "80x"}, 2, "not a port number"},
        {{tree, "--port", std::to_string(occupied.port())}, 1, "cannot listen"},
    };
    const auto command = [](std::span<const std::string> arguments, Console& console) {
        return serveCommand(arguments, console, {{}, [] { return true; }});
    };
    for (const auto& row : cases) {
        const auto result = runCommand(command, row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.out << result.err;
        EXPECT_NE((result.out + result.err).find(row.expected), std::string::npos)
            << "expected \"" << row.expected << "\" in:\n"
            << result.out << result.err;
    }
}

// An IPv6 address is written in brackets wherever kestrel serve shows it,
// and a tree published for it syncs from it.
TEST(ServeCommandTest, AnIPv6AddressIsBracketedAndServesASync) {
    TemporaryFolder folder;
    int port = 0;
    {
        StaticServer probe(folder.path());
        port = probe.start("::1", 0);
    }
    // A port of 0 or less means ::1 could not be bound, so the test is skipped rather than failed.
    if (port <= 0) {
        GTEST_SKIP() << "this machine has no IPv6 loopback address";
    }
    EnvironmentOverride environment;
    // LOCALAPPDATA points into the temporary folder, so whatever the sync keeps there stays inside
    // this test.
    environment.set("LOCALAPPDATA", (folder.path() / "appdata").string());
    const std::string address = "http://[::1]:" + std::to_string(port);
    writeFiles(folder.path() / "source", sampleGameFiles());
    writeFile(folder.path() / "launcher", "launcher bytes");
    const fs::path tree = folder.path() / "tree";
    const auto published =
        runCommand(publishCommand, {"--game", (folder.path() / "source").string(), "--launcher",
                                    (folder.path() / "launcher").string(), "--out", tree.string(),
                                    "--server", address});
    ASSERT_EQ(published.exitCode, 0) << published.err;

    // The command binds the port the probe found on ::1, which matches the address the tree was
    // published with.
    ServeInBackground server({tree.string(), "--bind", "::1", "--port", std::to_string(port)});
    const fs::path game = folder.path() / "DayZ";
    const auto synced = runCommand(
        [](std::span<const std::string> arguments, Console& console) {
            return syncCommand(arguments, console, fastSyncTimings());
        },
        {"--game", game.string(), "--patch-server", address});
    const CommandOutput serving = server.stop();
    EXPECT_EQ(serving.exitCode, 0) << serving.err;
    // The printed address must keep its brackets and be followed by a space.
    EXPECT_NE(serving.out.find(" at " + address + "/ "), std::string::npos) << serving.out;
    // Standard error must be empty because the tree names this same bracketed address, so no
    // warning is printed.
    EXPECT_EQ(serving.err, "") << "the tree names this server";
    EXPECT_EQ(synced.exitCode, 0) << synced.out << synced.err;
    for (const auto& [relative, content] : sampleGameFiles()) {
        EXPECT_EQ(readFile(game / relative), content) << relative;
    }
}

// An address libcurl cannot fetch from is bad usage, named, before any work.
TEST(ServerAddressTest, MalformedAddressesAreRefusedAsBadUsage) {
    TemporaryFolder folder;
    const fs::path game = folder.path() / "DayZ";
    const fs::path tree = folder.path() / "tree";
    // None of these addresses reach the network: each must be refused while the arguments are
    // checked.
    const std::vector<std::string> addresses = {
        "http://::1:8701",     // IPv6 without brackets
        "http://[::1:8701",    // an unclosed bracket
        "http://[::1]x:8701",  // something after the bracket
        "http://host:99999",   // no such port
        "http://host:80x",     // not a port
        "https://:8787",       // no host
    };
    for (const auto& address : addresses) {
        SCOPED_TRACE(address);
        const auto publish =
            runCommand(publishCommand, {"--game", game.string(), "--launcher", "launcher", "--out",
                                        tree.string(), "--server", address});
        const auto sync =
            runCommand([](std::span<const std::string> arguments,
                          Console& console) { return syncCommand(arguments, console); },
                       {"--game", game.string(), "--patch-server", address});
        for (const auto* result : {&publish, &sync}) {
            // Publish and sync must both treat the address as bad usage with exit code 2 and quote
            // it exactly.
            EXPECT_EQ(result->exitCode, 2) << result->out << result->err;
            EXPECT_NE(result->err.find("'" + address + "' is not a well-formed address"),
                      std::string::npos)
                << result->err;
        }
        const bool unbracketed =
            address.find("::") != std::string::npos && address.find('[') == std::string::npos;
        EXPECT_EQ(sync.err.find("an IPv6 host goes in brackets") != std::string::npos, unbracketed)
            << sync.err;
    }
    // Neither folder exists afterwards, which shows that both commands stopped before doing any
    // work.
    EXPECT_FALSE(fs::exists(game));
    EXPECT_FALSE(fs::exists(tree));
}

}  // namespace

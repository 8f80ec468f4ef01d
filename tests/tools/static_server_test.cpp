#include "tools/static_server.hpp"

#include <gtest/gtest.h>

#include "net/http_transfer.hpp"
#include "support/curl_fetch.hpp"
#include "support/test_files.hpp"
#include "support/test_http_server.hpp"
#include "support/tool_fixture.hpp"

namespace fs = std::filesystem;

namespace {

TEST(StaticServerTest, ServesFilesBelowTheFolderOnly) {
    TemporaryFolder folder;
    const fs::path root = folder.path() / "tree";
    writeFile(root / "dayz" / "latest.txt", "launcher_md5 = x\n");
    writeFile(root / "dayz" / "DZKestrelmor" / "a b%.pbo", patternText(700'000, 'q'));
    writeFile(folder.path() / "secret.txt", "outside the tree");

    StaticServer server(root);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.start("127.0.0.1", 0));

    struct Case {
        const char* name;
        const char* path;  // as sent
        std::optional<std::string> body;
    };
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
            EXPECT_TRUE(body == *row.body) << "wrong body of " << body.size() << " bytes";
        }
    }
}

// A folder served on a free port of this machine.
class ServedFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(root / "dayz" / "a.pbo", body);
        writeFile(root / "dayz" / "empty.pbo", "");
        const int port = server.start("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        base = "http://127.0.0.1:" + std::to_string(port);
    }

    TemporaryFolder folder;
    const fs::path root = folder.path() / "tree";
    const std::string body = patternText(1000, 'a');
    StaticServer server{root};
    std::string base;
};

TEST_F(ServedFolderTest, AnswersSingleRangesAndHead) {
    struct Case {
        const char* name;
        const char* path;
        const char* range;  // "" for none
        bool head;
        long status;
        const char* contentRange;  // expected header value, "" for none
        std::size_t first;         // expected body: body.substr(first, length)
        std::size_t length;
    };
    const std::vector<Case> cases = {
        {"whole file", "/dayz/a.pbo", "", false, 200, "", 0, 1000},
        {"closed range", "/dayz/a.pbo", "bytes=0-99", false, 206, "bytes 0-99/1000", 0, 100},
        {"open range", "/dayz/a.pbo", "bytes=990-", false, 206, "bytes 990-999/1000", 990, 10},
        {"suffix range", "/dayz/a.pbo", "bytes=-10", false, 206, "bytes 990-999/1000", 990, 10},
        {"range past the end is clipped", "/dayz/a.pbo", "bytes=900-5000", false, 206,
         "bytes 900-999/1000", 900, 100},
        {"last byte", "/dayz/a.pbo", "bytes=999-999", false, 206, "bytes 999-999/1000", 999, 1},
        {"first byte past the end", "/dayz/a.pbo", "bytes=1000-", false, 416, "bytes */1000", 0, 0},
        {"far past the end", "/dayz/a.pbo", "bytes=5000-6000", false, 416, "bytes */1000", 0, 0},
        {"empty suffix", "/dayz/a.pbo", "bytes=-0", false, 416, "bytes */1000", 0, 0},
        {"any range of an empty file", "/dayz/empty.pbo", "bytes=0-", false, 416, "bytes */0", 0,
         0},
        {"several ranges get the whole file", "/dayz/a.pbo", "bytes=0-1,5-6", false, 200, "", 0,
         1000},
        {"head", "/dayz/a.pbo", "", true, 200, "", 0, 0},
        {"head of a range", "/dayz/a.pbo", "bytes=10-19", true, 206, "bytes 10-19/1000", 0, 0},
        {"head of a missing file", "/dayz/b.pbo", "", true, 404, "", 0, 0},
    };
    CurlSession curl;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FetchOptions options;
        options.head = row.head;
        if (*row.range != '\0') {
            options.headers.push_back(std::string("Range: ") + row.range);
        }
        const Fetched got = curl.get(base + row.path, options);
        EXPECT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
        EXPECT_EQ(got.status, row.status) << got.headers;
        if (*row.contentRange != '\0') {
            EXPECT_TRUE(got.hasHeader(std::string("Content-Range: ") + row.contentRange))
                << got.headers;
        } else {
            EXPECT_EQ(got.headers.find("Content-Range"), std::string::npos) << got.headers;
        }
        if (row.status == 416) {
            EXPECT_TRUE(got.hasHeader("Content-Length: 0")) << got.headers;
        } else if (row.status != 404) {
            EXPECT_TRUE(got.body == body.substr(row.first, row.length))
                << "a body of " << got.body.size() << " bytes";
        }
        if (row.head && row.status != 404) {
            const std::size_t announced = row.status == 206 ? 10 : 1000;
            EXPECT_TRUE(got.hasHeader("Content-Length: " + std::to_string(announced)))
                << got.headers;
            EXPECT_TRUE(got.body.empty());
        }
    }
}

TEST_F(ServedFolderTest, OneConnectionCarriesEveryRequestOfAClient) {
    // Requests of every kind, in a long row, as an update run sends them.
    const std::vector<FetchOptions> kinds = {
        {}, {{"Range: bytes=100-"}}, {{}, true}, {{"Range: bytes=2000-"}}};
    CurlSession curl;
    long connections = 0;
    for (int index = 0; index < 500; ++index) {
        const bool missing = index % 7 == 3;
        const Fetched got =
            curl.get(base + (missing ? "/dayz/none.pbo" : "/dayz/a.pbo"), kinds[index % 4]);
        ASSERT_EQ(got.code, CURLE_OK) << "request " << index;
        connections += got.newConnections;
    }
    EXPECT_EQ(connections, 1) << "connections opened for 500 requests";
}

TEST_F(ServedFolderTest, LargeFilesAreStreamedAndRangedPastFourGiB) {
    const std::uint64_t size = 5ull << 30;
    const auto path = root / "dayz" / "huge.pbo";
    writeFile(path, "");
    fs::resize_file(path, size);
    FetchOptions options;
    options.headers = {"Range: bytes=" + std::to_string(size - 10) + "-"};
    CurlSession curl;
    const Fetched got = curl.get(base + "/dayz/huge.pbo", options);
    EXPECT_EQ(got.status, 206);
    EXPECT_TRUE(got.hasHeader("Content-Range: bytes " + std::to_string(size - 10) + "-" +
                              std::to_string(size - 1) + "/" + std::to_string(size)))
        << got.headers;
    EXPECT_EQ(got.body, std::string(10, '\0'));
    options.headers = {"Range: bytes=" + std::to_string(size) + "-"};
    EXPECT_EQ(curl.get(base + "/dayz/huge.pbo", options).status, 416);
    options.headers.clear();
    options.head = true;
    EXPECT_TRUE(curl.get(base + "/dayz/huge.pbo", options)
                    .hasHeader("Content-Length: " + std::to_string(size)));
    // The first megabyte of a whole-file answer arrives without the server
    // reading the file first.
    FetchOptions start;
    start.stopAfterBytes = 1 << 20;
    start.timeoutMs = 20'000;
    const Fetched first = curl.get(base + "/dayz/huge.pbo", start);
    EXPECT_EQ(first.code, CURLE_WRITE_ERROR) << curl_easy_strerror(first.code);
    EXPECT_GE(first.body.size(), std::size_t{1} << 20);
}

}  // namespace

namespace {

TEST(ServeCommandTest, ServesUntilAskedToStop) {
    TemporaryFolder folder;
    writeFile(folder.path() / "dayz" / "latest.txt", "served by the command");
    std::atomic<int> port{0};
    std::atomic<bool> stop{false};
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    Console console{in, out, err};
    int exitCode = -1;
    std::thread serving([&] {
        const std::vector<std::string> arguments = {folder.path().string(), "--port", "0"};
        exitCode = serveCommand(arguments, console,
                                {[&](int chosen) { port = chosen; }, [&] { return stop.load(); }});
    });
    while (port == 0 && exitCode == -1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string body;
    const std::string base = "http://127.0.0.1:" + std::to_string(port.load());
    EXPECT_TRUE(downloadToString(base + "/dayz/latest.txt", body));
    EXPECT_EQ(body, "served by the command");
    stop = true;
    serving.join();
    EXPECT_EQ(exitCode, 0) << err.str();
    EXPECT_NE(out.str().find("at " + base + "/"), std::string::npos)
        << "the address was not printed: " << out.str();
    body.clear();
    EXPECT_FALSE(downloadToString(base + "/dayz/latest.txt", body))
        << "still serving after the stop";
}

// A tree published for other update servers would send every sync
// elsewhere: serving it warns, naming them; a tree that names this server
// (among mirrors, or through an address of every interface) does not.
TEST(ServeCommandTest, WarnsWhenTheTreeNamesOtherUpdateServers) {
    TemporaryFolder folder;
    int port = 0;
    {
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
            return serveCommand(arguments, console, {{}, [] { return true; }});
        };
        const auto result = runCommand(command, {folder.path().string(), "--port",
                                                 std::to_string(port), "--bind", row.bind});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const bool warned = result.err.find("warning") != std::string::npos;
        EXPECT_EQ(warned, row.warned) << row.servers << " on " << row.bind << ":\n" << result.err;
        if (row.warned) {
            EXPECT_NE(result.err.find(row.servers.substr(0, row.servers.find(';'))),
                      std::string::npos)
                << result.err;
            EXPECT_NE(result.err.find("--server " + here), std::string::npos) << result.err;
        }
    }
}

TEST(ServeCommandTest, RefusesBadInput) {
    TemporaryFolder folder;
    TestHttpServer occupied;
    const std::string tree = folder.path().string();
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* expected;
    };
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

}  // namespace

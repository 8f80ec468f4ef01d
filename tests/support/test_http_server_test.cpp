/*
 * Checks the in-process HTTP test server end to end through a real curl client. SetUp serves one
 * 1000-byte pattern twice: once from memory and once from a folder on disk. The tests cover byte
 * ranges and HEAD, refusal of paths outside the served files, each injected fault, and the order
 * in which counted faults are used up. They also cover the request and connection records, files
 * past 4 GiB, and stopping during a wait. Table-driven tests reuse one CurlSession for every row,
 * so the connection counts also show whether the server keeps connections alive.
 */
#include "support/test_http_server.hpp"

#include <gtest/gtest.h>

#include "support/curl_fetch.hpp"
#include "support/test_files.hpp"

using namespace std::chrono_literals;

namespace {

// Fills `size` bytes with lowercase letters whose sequence shifts every 26 bytes, so a slice taken
// at a wrong offset differs from the expected one. For example, bytes 0, 1 and 2 are 'a', 'h' and
// 'o', and byte 26 is (182 + 1) % 26 = 1, a 'b'.
std::string patternBody(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        body[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    }
    return body;
}

// Every Content-Range expectation below ends in /1000 because of this size.
const std::string fileBody = patternBody(1000);

class TestHttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The same bytes live at a path held in memory and at a file on disk, so one table checks
        // both sources. The disk name has a space, which is fetched as %20 to exercise percent
        // decoding.
        server.setFile("/dayz/a.pbo", fileBody);
        writeFile(folder / "tree" / "dayz" / "on disk.pbo", fileBody);
        server.serveFolder(folder / "tree");
    }

    // Declared before the server, so the server is destroyed first and stops using the folder
    // before the folder is removed.
    TemporaryFolder folder;
    TestHttpServer server;
};

TEST_F(TestHttpServerTest, AnswersSingleRangesAndHeadLikeAStaticServer) {
    struct Case {
        const char* name;
        const char* path;
        const char* range;  // "" for none
        bool head;
        long status;
        const char* contentRange;  // expected header value, "" for none
        std::size_t first;         // expected body: fileBody.substr(first, length)
        std::size_t length;
    };
    const std::vector<Case> cases = {
        {"whole file", "/dayz/a.pbo", "", false, 200, "", 0, 1000},
        {"from memory, closed range", "/dayz/a.pbo", "bytes=0-99", false, 206, "bytes 0-99/1000", 0,
         100},
        {"from disk, closed range", "/dayz/on%20disk.pbo", "bytes=10-19", false, 206,
         "bytes 10-19/1000", 10, 10},
        {"open range", "/dayz/a.pbo", "bytes=990-", false, 206, "bytes 990-999/1000", 990, 10},
        {"suffix range", "/dayz/a.pbo", "bytes=-10", false, 206, "bytes 990-999/1000", 990, 10},
        {"range past the end is clipped", "/dayz/a.pbo", "bytes=900-5000", false, 206,
         "bytes 900-999/1000", 900, 100},
        {"first byte past the end", "/dayz/a.pbo", "bytes=1000-", false, 416, "bytes */1000", 0, 0},
        {"empty suffix", "/dayz/a.pbo", "bytes=-0", false, 416, "bytes */1000", 0, 0},
        {"several ranges get the whole file", "/dayz/a.pbo", "bytes=0-1,5-6", false, 200, "", 0,
         1000},
        {"unknown unit gets the whole file", "/dayz/a.pbo", "items=0-5", false, 200, "", 0, 1000},
        {"reversed range", "/dayz/a.pbo", "bytes=9-2", false, 416, "bytes */1000", 0, 0},
        {"head", "/dayz/on%20disk.pbo", "", true, 200, "", 0, 0},
        {"head of a range", "/dayz/a.pbo", "bytes=10-19", true, 206, "bytes 10-19/1000", 0, 0},
    };
    // One session for all thirteen rows, so the check after the loop can expect a single
    // connection.
    CurlSession curl;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FetchOptions options;
        options.head = row.head;
        if (*row.range != '\0') {
            options.headers.push_back(std::string("Range: ") + row.range);
        }
        const Fetched got = curl.get(server.url(row.path), options);
        EXPECT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
        EXPECT_EQ(got.status, row.status);
        if (*row.contentRange != '\0') {
            EXPECT_TRUE(got.hasHeader(std::string("Content-Range: ") + row.contentRange))
                << got.headers;
        } else {
            // With no expected value, the header must be absent altogether, not merely different.
            EXPECT_EQ(got.headers.find("Content-Range"), std::string::npos) << got.headers;
        }
        // 416 rows carry no expected body (first and length are 0), so their bodies are left
        // unchecked.
        if (row.status != 416) {
            EXPECT_EQ(got.body, fileBody.substr(row.first, row.length));
        }
        if (row.head) {
            // The only ranged HEAD row asks for bytes 10-19 and so announces 10 bytes. A
            // whole-file HEAD announces all 1000, though no body follows.
            const std::size_t announced = row.status == 206 ? 10 : 1000;
            EXPECT_TRUE(got.hasHeader("Content-Length: " + std::to_string(announced)))
                << got.headers;
        }
    }
    EXPECT_EQ(server.connectionsAccepted(), 1) << "one connection carried every request";
}

TEST_F(TestHttpServerTest, ServesNothingOutsideItsFiles) {
    // The file sits beside the served tree, not inside it, so any escape that reached it would put
    // the word "outside" in a body.
    writeFile(folder / "secret.txt", "outside");
    // A missing file, a plain parent step, a percent-encoded parent step followed by a plain one,
    // and two folders: each must be a 404.
    const std::vector<std::string> paths = {"/dayz/missing.pbo", "/../secret.txt",
                                            "/dayz/%2e%2e/../secret.txt", "/dayz", "/"};
    CurlSession curl;
    for (const auto& path : paths) {
        const Fetched got = curl.get(server.url(path));
        EXPECT_EQ(got.status, 404) << path;
        EXPECT_EQ(got.body.find("outside"), std::string::npos) << path;
    }
}

TEST_F(TestHttpServerTest, InjectsEachFaultOnItsPathOnly) {
    struct Case {
        const char* name;
        Fault fault;
        FetchOptions options;
        CURLcode code;
        long status;
        std::string body;
        const char* header;  // a header line the answer must hold, "" for none
    };
    // Option sets shared by several rows: a range from byte 500 to the end, decoding of any
    // content encoding, no redirect following, a 300 ms timeout that ends the endless waits, and a
    // stop after 1 << 20 = 1048576 bytes.
    FetchOptions ranged;
    ranged.headers = {"Range: bytes=500-"};
    FetchOptions gzipped;
    gzipped.acceptAnyEncoding = true;
    FetchOptions noRedirects;
    noRedirects.followRedirects = false;
    FetchOptions shortTimeout;
    shortTimeout.timeoutMs = 300;
    FetchOptions firstMegabyte;
    firstMegabyte.stopAfterBytes = 1 << 20;
    // Expectations follow from each fault. Cutting the range from 500 after 100 bytes yields bytes
    // 500-599 and a partial-file code. An endless stall times out before any status line, so the
    // status is 0. An endless pause after 10 bytes times out holding those 10 bytes under status
    // 200.
    const std::vector<Case> cases = {
        {"status", Fault::withStatus(500), {}, CURLE_OK, 500, "<html><body>500</body></html>", ""},
        {"status with a body", Fault::withStatus(206, "partial"), {}, CURLE_OK, 206, "partial", ""},
        {"no content", Fault::withStatus(204), {}, CURLE_OK, 204, "", ""},
        {"redirect, followed",
         Fault::redirect("/dayz/a.pbo", 301),
         {},
         CURLE_OK,
         200,
         fileBody,
         ""},
        {"redirect", Fault::redirect("/elsewhere"), noRedirects, CURLE_OK, 302,
         "<html><body>302</body></html>", "Location: /elsewhere"},
        {"wrong body", Fault::servingWrong("other"), {}, CURLE_OK, 200, "other", ""},
        {"cut after 100 bytes",
         Fault::cutAfterBytes(100),
         {},
         CURLE_PARTIAL_FILE,
         200,
         fileBody.substr(0, 100),
         "Content-Length: 1000"},
        {"cut range", Fault::cutAfterBytes(100), ranged, CURLE_PARTIAL_FILE, 206,
         fileBody.substr(500, 100), "Content-Range: bytes 500-999/1000"},
        {"short stall", Fault::stalling(200ms), {}, CURLE_OK, 200, fileBody, ""},
        {"endless stall", Fault::stalling(), shortTimeout, CURLE_OPERATION_TIMEDOUT, 0, "", ""},
        {"pause after 10 bytes", Fault::pausingAfter(10, 200ms), {}, CURLE_OK, 200, fileBody, ""},
        {"endless pause", Fault::pausingAfter(10, Fault::forever), shortTimeout,
         CURLE_OPERATION_TIMEDOUT, 200, fileBody.substr(0, 10), ""},
        {"trickle", Fault::trickling(100, 10ms), {}, CURLE_OK, 200, fileBody, ""},
        {"200 for a range", Fault::ignoringRange(), ranged, CURLE_OK, 200, fileBody, ""},
        {"wrong Content-Range", Fault::wrongContentRange("bytes 0-99/1000"), ranged, CURLE_OK, 206,
         fileBody.substr(0, 100), "Content-Range: bytes 0-99/1000"},
        {"416 for a satisfiable range", Fault::refusingRange(), ranged, CURLE_OK, 416,
         "<html><body>416</body></html>", "Content-Range: bytes */1000"},
        {"gzip when asked", Fault::gzipEncoded(), gzipped, CURLE_OK, 200, fileBody,
         "Content-Encoding: gzip"},
        {"no gzip unasked",
         Fault::gzipEncoded(),
         {},
         CURLE_OK,
         200,
         fileBody,
         "Content-Length: 1000"},
        {"endless chunked body", Fault::endlessBody(), firstMegabyte, CURLE_WRITE_ERROR, 200,
         std::string(1 << 20, 'e'), "Transfer-Encoding: chunked"},
        {"connection closed after the answer",
         Fault::closingConnection(),
         {},
         CURLE_OK,
         200,
         fileBody,
         "Connection: close"},
    };
    CurlSession curl;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row installs its own fault on one shared path and writes the file there before
        // fetching it.
        server.setFault("/dayz/faulty.pbo", row.fault);
        server.setFile("/dayz/faulty.pbo", fileBody);
        // Timed so that the server's own waits can be checked below as a lower bound.
        const auto start = std::chrono::steady_clock::now();
        const Fetched got = curl.get(server.url("/dayz/faulty.pbo"), row.options);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(got.code, row.code) << curl_easy_strerror(got.code);
        EXPECT_EQ(got.status, row.status);
        // Size and prefix are compared separately, and with EXPECT_TRUE rather than EXPECT_EQ. A
        // mismatch on the 1 MiB endless body then prints only its first 80 bytes.
        EXPECT_EQ(got.body.size(), row.body.size());
        EXPECT_TRUE(got.body.substr(0, row.body.size()) == row.body) << got.body.substr(0, 80);
        if (*row.header != '\0') {
            EXPECT_TRUE(got.hasHeader(row.header)) << got.headers;
        }
        // The server's own waits set a floor on the time; nothing here is
        // a ceiling.
        const auto floor = row.fault.stall.count() > 0 && row.fault.stall != Fault::forever
                               ? row.fault.stall
                           : row.fault.trickleBytes > 0        ? 9 * row.fault.trickleEvery
                           : row.fault.pause != Fault::forever ? row.fault.pause
                                                               : 0ms;
        // The floor comes from the fault. A finite stall waits that long. A trickle of 1000 bytes
        // in 100-byte pieces leaves 9 gaps, so 9 × 10 ms = 90 ms. Otherwise a finite pause is the
        // floor, and an endless one sets none.
        EXPECT_GE(took, floor);

        // Other paths are untouched by the fault.
        const Fetched other = curl.get(server.url("/dayz/a.pbo"));
        EXPECT_EQ(other.status, 200);
        EXPECT_TRUE(other.body == fileBody);
    }
}

TEST_F(TestHttpServerTest, GzipUnaskedIsSentToEveryClient) {
    Fault fault;
    fault.gzipUnasked = true;
    // Unlike the gzipEncoded fault, which compresses only for a client that asks, this flag
    // compresses even without Accept-Encoding. The decoding fetch below shows that the compressed
    // bytes still hold the file.
    server.setFault("/dayz/a.pbo", fault);
    CurlSession curl;
    const Fetched raw = curl.get(server.url("/dayz/a.pbo"));
    EXPECT_EQ(raw.status, 200);
    EXPECT_TRUE(raw.hasHeader("Content-Encoding: gzip")) << raw.headers;
    EXPECT_TRUE(raw.body.starts_with("\x1f\x8b")) << "a gzip stream, not the file";
    EXPECT_NE(raw.body, fileBody);
    FetchOptions decoding;
    decoding.acceptAnyEncoding = true;
    const Fetched decoded = curl.get(server.url("/dayz/a.pbo"), decoding);
    EXPECT_TRUE(decoded.body == fileBody);
}

TEST_F(TestHttpServerTest, FaultsAreTakenInOrderUntilUsedUp) {
    // The cut is used once and the 503 twice. So requests 1 to 3 meet the faults in order, and
    // requests 4 and 5 get the plain file.
    server.setFault("/dayz/a.pbo", Fault::cutAfterBytes(100).only(1));
    server.addFault("/dayz/a.pbo", Fault::withStatus(503).only(2));
    CurlSession curl;
    const std::vector<std::pair<CURLcode, long>> expected = {{CURLE_PARTIAL_FILE, 200},
                                                             {CURLE_OK, 503},
                                                             {CURLE_OK, 503},
                                                             {CURLE_OK, 200},
                                                             {CURLE_OK, 200}};
    for (std::size_t index = 0; index < expected.size(); ++index) {
        const Fetched got = curl.get(server.url("/dayz/a.pbo"));
        EXPECT_EQ(got.code, expected[index].first) << "request " << index + 1;
        EXPECT_EQ(got.status, expected[index].second) << "request " << index + 1;
    }
    // Once the counted faults are cleared, a fault set without only() must keep answering every
    // request.
    server.clearFaults("/dayz/a.pbo");
    server.setFault("/dayz/a.pbo", Fault::withStatus(404));
    EXPECT_EQ(curl.get(server.url("/dayz/a.pbo")).status, 404) << "a fault without a count stays";
    EXPECT_EQ(curl.get(server.url("/dayz/a.pbo")).status, 404) << "a fault without a count stays";
}

TEST_F(TestHttpServerTest, RecordsRequestsAndCountsConnections) {
    struct Case {
        const char* name;
        bool keepAlive;
        Fault fault;
        int requests;
        int connections;
    };
    // Closing on three answers gives 3 + 1 = 4 connections: each of the first three requests ends
    // its own connection, and the rest share the fourth.
    const std::vector<Case> cases = {
        {"kept alive", true, {}, 20, 1},
        {"keep-alive off", false, {}, 20, 20},
        {"one path closes", true, Fault::closingConnection().only(3), 20, 4},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh server per row, so each row's request and connection counts start from nothing.
        TestHttpServer fresh;
        fresh.setFile("/a", "alpha");
        fresh.setKeepAlive(row.keepAlive);
        fresh.setFault("/a", row.fault);
        CurlSession curl;
        for (int index = 0; index < row.requests; ++index) {
            EXPECT_EQ(curl.get(fresh.url("/a")).body, "alpha");
        }
        EXPECT_EQ(fresh.requestCount(), row.requests);
        EXPECT_EQ(fresh.connectionsAccepted(), row.connections);
        // The last request's connection number equals the connection count, so connections are
        // numbered from 1 in the order they are accepted.
        EXPECT_EQ(fresh.requests().back().connection, row.connections);
        // "alpha" is 5 body bytes per answer, so 100 bytes for 20 requests.
        EXPECT_EQ(fresh.bodyBytesSent(), 5u * static_cast<unsigned>(row.requests));
    }

    CurlSession curl;
    FetchOptions options;
    options.headers = {"Range: bytes=5-", "X-Launcher: test"};
    options.acceptAnyEncoding = true;
    curl.get(server.url("/dayz/on%20disk.pbo?v=1"), options);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The target keeps the raw query and percent escapes, while the path is decoded and has the
    // query removed.
    EXPECT_EQ(requests[0].target, "/dayz/on%20disk.pbo?v=1");
    EXPECT_EQ(requests[0].path, "/dayz/on disk.pbo");
    // Header lookup ignores case, and a header the client did not send reads as an empty string.
    EXPECT_EQ(requests[0].header("RANGE"), "bytes=5-");
    EXPECT_EQ(requests[0].header("x-launcher"), "test");
    EXPECT_NE(requests[0].header("Accept-Encoding").find("gzip"), std::string::npos);
    EXPECT_EQ(requests[0].header("If-Range"), "");
    EXPECT_EQ(server.requestsFor("/dayz/on disk.pbo"), 1);
    EXPECT_EQ(server.requestedPaths(), std::vector<std::string>{"/dayz/on disk.pbo"});
}

TEST_F(TestHttpServerTest, LargeFilesFromTheFolderAreServedPastFourGiB) {
    // 5 << 30 is 5 GiB, 5368709120 bytes, past the 4294967296 that 32 bits can count.
    const std::uint64_t size = 5ull << 30;
    const auto path = folder / "tree" / "dayz" / "huge.pbo";
    { std::ofstream(path, std::ios::binary) << ""; }
    // Extending the empty file pads it with zero bytes, which the last 10 bytes fetched below must
    // equal.
    std::filesystem::resize_file(path, size);
    FetchOptions options;
    options.headers = {"Range: bytes=" + std::to_string(size - 10) + "-"};
    CurlSession curl;
    const Fetched got = curl.get(server.url("/dayz/huge.pbo"), options);
    EXPECT_EQ(got.status, 206);
    // For this size, the header is bytes 5368709110-5368709119/5368709120.
    EXPECT_TRUE(got.hasHeader("Content-Range: bytes " + std::to_string(size - 10) + "-" +
                              std::to_string(size - 1) + "/" + std::to_string(size)))
        << got.headers;
    EXPECT_EQ(got.body, std::string(10, '\0'));
    options.head = true;
    options.headers.clear();
    EXPECT_TRUE(curl.get(server.url("/dayz/huge.pbo"), options)
                    .hasHeader("Content-Length: " + std::to_string(size)));
}

TEST_F(TestHttpServerTest, StopEndsWaitsAndRefusesConnections) {
    // A stall without an end keeps the request unanswered until the server stops.
    server.setFault("/dayz/a.pbo", Fault::stalling());
    Fetched stalled;
    std::thread client([&] {
        CurlSession curl;
        stalled = curl.get(server.url("/dayz/a.pbo"));
    });
    // Stopping only after the server has recorded the request makes stop() end a wait already in
    // progress.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
    server.stop();
    client.join();
    EXPECT_NE(stalled.code, CURLE_OK) << "the stalled request was answered";
    CurlSession curl;
    EXPECT_EQ(curl.get(server.url("/dayz/a.pbo")).code, CURLE_COULDNT_CONNECT);
}

}  // namespace

/*
 * Tests HttpSession, which keeps connections open across requests. Single downloads go through
 * downloadToString and downloadToFile, while side-by-side transfers are begun with start() and
 * driven by advance() until unfinished() reaches zero. The tests cover connection reuse, gzip for
 * texts only, cache refusal and the user agent, resuming partial files, size limits, and one speed
 * cap shared by all transfers. Each test runs against the fixture's TestHttpServer, which records
 * requests and the connection each came on and applies per-path faults. Downloaded files go to a
 * TemporaryFolder.
 */
#include "net/http_session.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <span>

#include "net/user_agent.hpp"
#include "settings/launcher_settings.hpp"
#include "support/test_files.hpp"
#include "support/test_http_server.hpp"

using namespace std::chrono_literals;

namespace {

// Repeats a cycle of 23 characters starting at first: with 'a', bytes 0 to 22 are 'a' to 'w' and
// byte 23 is 'a' again. Tests give each file its own first character so that mixed-up bodies are
// told apart.
std::string patternBody(std::size_t size, char first = 'a') {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        body[i] = static_cast<char>(first + i % 23);
    }
    return body;
}

class HttpSessionTest : public ::testing::Test {
protected:
    // Only the URL and target are set; callers fill in options, resume offsets, limits and
    // counters themselves.
    FileTransfer transferOf(const std::string& path, const std::filesystem::path& target) const {
        FileTransfer transfer;
        transfer.url = server.url(path);
        transfer.path = target;
        return transfer;
    }

    // Runs the started transfers to their end; their results by id.
    static std::map<TransferId, DownloadResult> finishAll(HttpSession& session) {
        std::map<TransferId, DownloadResult> results;
        // Polls until no transfer is left unfinished. Each advance(100ms) call yields the
        // transfers that ended during it, so the map ends with one entry per started transfer.
        while (session.unfinished() > 0) {
            for (const FinishedTransfer& finished : session.advance(100ms)) {
                results[finished.id] = finished.result;
            }
        }
        return results;
    }

    TestHttpServer server;
    TemporaryFolder folder;
};

TEST_F(HttpSessionTest, RequestsOfASessionShareItsConnections) {
    server.setFile("/dayz/latest.txt", "patch info");
    server.setFile("/a.pbo", patternBody(50'000));
    // A session allowed one connection, so reuse is the only way the count of accepted connections
    // can stay at one.
    HttpSession session(1);
    for (int round = 0; round < 3; ++round) {
        std::string text;
        ASSERT_TRUE(session.downloadToString(server.url("/dayz/latest.txt"), text));
        EXPECT_EQ(text, "patch info");
        ASSERT_EQ(session.downloadToFile(transferOf("/a.pbo", folder / "a.pbo")),
                  DownloadResult::Completed);
    }
    // Three rounds of two requests each.
    EXPECT_EQ(server.requestCount(), 6);
    EXPECT_EQ(server.connectionsAccepted(), 1) << "every request should reuse one connection";

    // A failed answer (404) leaves the connection usable too.
    std::string text;
    // A 404 makes downloadToString report failure, yet the next request still goes over the same
    // connection.
    EXPECT_FALSE(session.downloadToString(server.url("/missing"), text));
    EXPECT_TRUE(session.downloadToString(server.url("/dayz/latest.txt"), text));
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

TEST_F(HttpSessionTest, TransfersRunSideBySideOnAtMostTheirConnections) {
    constexpr int files = 4;
    for (int index = 0; index < files; ++index) {
        server.setFile("/f" + std::to_string(index),
                       patternBody(20'000, static_cast<char>('a' + index)));
        // Slow enough that all four are on the wire together.
        server.setFault("/f" + std::to_string(index), Fault::trickling(4'000, 20ms).only(1));
    }
    // As many connections as files, so all four trickled transfers can run at once.
    HttpSession session(files);
    for (int round = 0; round < 2; ++round) {
        std::map<TransferId, int> started;
        for (int index = 0; index < files; ++index) {
            const std::string name = "/f" + std::to_string(index);
            // start() returns the id that finishAll's results are keyed by; the map turns it back
            // into the file index. The target name joins round and path, e.g. "0" + "/f2" gives
            // the subfolder path 0/f2.
            started[session.start(transferOf(name, folder / (std::to_string(round) + name)))] =
                index;
        }
        const auto results = finishAll(session);
        ASSERT_EQ(results.size(), started.size());
        for (const auto& [id, index] : started) {
            EXPECT_EQ(results.at(id), DownloadResult::Completed) << "file " << index;
            EXPECT_EQ(readFile(folder / (std::to_string(round) + "/f" + std::to_string(index))),
                      patternBody(20'000, static_cast<char>('a' + index)));
        }
    }
    // Eight requests (two rounds of four) must map to exactly four distinct connections: the
    // trickle of the first round forces four, and only(1) lets the second round run at full speed
    // on them.
    std::set<int> connections;
    for (const RecordedRequest& request : server.requests()) {
        connections.insert(request.connection);
    }
    EXPECT_EQ(connections.size(), static_cast<std::size_t>(files))
        << "the trickled round runs on four connections, the second reuses them";
    EXPECT_EQ(server.connectionsAccepted(), files);
}

TEST_F(HttpSessionTest, TextsMayArriveCompressedFilesNever) {
    const std::string list = patternBody(100'000);
    server.setFile("/dayz/checksums.txt", list);
    // Both paths carry the same gzip fault, so any difference in the outcome comes from what the
    // session asks for.
    server.setFault("/dayz/checksums.txt", Fault::gzipEncoded());
    server.setFile("/a.pbo", list);
    server.setFault("/a.pbo", Fault::gzipEncoded());
    HttpSession session;
    std::string text;
    ASSERT_TRUE(session.downloadToString(server.url("/dayz/checksums.txt"), text));
    EXPECT_EQ(text, list) << "the gzip body is decoded";
    ASSERT_EQ(session.downloadToFile(transferOf("/a.pbo", folder / "a.pbo")),
              DownloadResult::Completed);
    // The stored file must equal the plain bytes, not a compressed body.
    EXPECT_EQ(readFile(folder / "a.pbo"), list);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].header("accept-encoding").find("gzip"), std::string::npos)
        << "the list is asked for compressed: '" << requests[0].header("accept-encoding") << "'";
    EXPECT_EQ(requests[1].header("accept-encoding"), "") << "a game file is asked for as it is";
}

// A cache between the player and the server (modelled by the server's stale
// copy) answers a request that allows it, and asks the server for one that
// refuses it; whichever it is, the request names the program.
TEST_F(HttpSessionTest, ARefusedCachedCopyComesFromTheServerAndRequestsNameTheProgram) {
    // userAgentOf and the session's requests both take the program name set here.
    setProgramName("session-test");
    server.setFile("/dayz/checksums.txt", "fresh list");
    server.setFault("/dayz/checksums.txt", Fault::staleCopy("stale list"));
    server.setFile("/a.pbo", "fresh file");
    server.setFault("/a.pbo", Fault::staleCopy("stale file"));
    struct Case {
        const char* name;
        bool toFile;
        CachedCopy cachedCopy;
        std::string body;
        std::string noCache;  // of Cache-Control and Pragma, "" when not sent
    };
    const Case cases[] = {
        {"a text, cached copy allowed", false, CachedCopy::Allowed, "stale list", ""},
        {"a text, cached copy refused", false, CachedCopy::Refused, "fresh list", "no-cache"},
        {"a file, cached copy allowed", true, CachedCopy::Allowed, "stale file", ""},
        {"a file, cached copy refused", true, CachedCopy::Refused, "fresh file", "no-cache"},
    };
    HttpSession session;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TransferOptions options;
        options.cachedCopy = row.cachedCopy;
        std::string body;
        if (row.toFile) {
            FileTransfer transfer = transferOf("/a.pbo", folder / "a.pbo");
            transfer.options = options;
            ASSERT_EQ(session.downloadToFile(std::move(transfer)), DownloadResult::Completed);
            body = readFile(folder / "a.pbo");
        } else {
            ASSERT_TRUE(session.downloadToString(server.url("/dayz/checksums.txt"), body, options));
        }
        EXPECT_EQ(body, row.body);
        // The last recorded request is the one made for this row, since each row makes exactly
        // one.
        const RecordedRequest request = server.requests().back();
        EXPECT_EQ(request.header("cache-control"), row.noCache);
        EXPECT_EQ(request.header("pragma"), row.noCache);
        EXPECT_EQ(request.header("user-agent"), userAgentOf("session-test"));
    }
    const std::string agent = userAgentOf("session-test");
    // The agent must begin with "session-test/", the launcher version and " (", and close with the
    // platform in parentheses. rfind(expected, 0) == 0 is a prefix test.
    const std::string expected = "session-test/" + std::string(LauncherSettings::version) + " (";
    EXPECT_EQ(agent.rfind(expected, 0), 0u) << agent;
    EXPECT_TRUE(agent.ends_with("(Linux)") || agent.ends_with("(Windows)")) << agent;
}

TEST_F(HttpSessionTest, APartialFileIsContinuedOnlyWithItsExactRest) {
    const std::string content = patternBody(200'000);
    // The partial holds the first 75,000 of 200,000 bytes, so a resume asks for "bytes=75000-" and
    // a matching answer covers 75000-199999/200000.
    constexpr std::uint64_t have = 75'000;
    const std::string total = std::to_string(content.size());
    struct Case {
        const char* name;
        std::optional<Fault> fault;
        DownloadResult result;
        std::optional<std::string> left;  // the file afterwards; none: deleted
        bool sendsRange;
    };
    // Rows that refuse the resume name a Content-Range whose start (0) or total (100,000) differs
    // from the partial's. Those rows, and the 416 row, must delete the partial even though
    // onFailure is Keep. A 404 or a cut answer keeps it, and a 200 answer restarts the file from
    // byte 0.
    const std::vector<Case> cases = {
        {"206 with the rest is appended", std::nullopt, DownloadResult::Completed, content, true},
        {"200 writes the file again", Fault::ignoringRange(), DownloadResult::Completed, content,
         true},
        {"a range of another start", Fault::wrongContentRange("bytes 0-199999/" + total),
         DownloadResult::ResumeRefused, std::nullopt, true},
        {"a range of another total", Fault::wrongContentRange("bytes 75000-99999/100000"),
         DownloadResult::ResumeRefused, std::nullopt, true},
        {"416", Fault::refusingRange(), DownloadResult::ResumeRefused, std::nullopt, true},
        {"404 keeps the partial", Fault::withStatus(404), DownloadResult::TransferFailed,
         content.substr(0, have), true},
        {"cut again keeps what arrived", Fault::cutAfterBytes(25'000),
         DownloadResult::TransferFailed, content.substr(0, have + 25'000), true},
        {"200 cut short keeps the new start",
         [] {
             // An answer that ignores the range, cut after 10,000 bytes: the file was restarted,
             // so only those 10,000 new bytes remain.
             Fault fault = Fault::ignoringRange();
             fault.cutAfter = 10'000;
             return fault;
         }(),
         DownloadResult::TransferFailed, content.substr(0, 10'000), true},
    };
    server.setFile("/a.pbo", content);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Faults of the previous row are cleared, and only(1) limits the new fault to this row's
        // single request.
        server.clearFaults("/a.pbo");
        if (row.fault) {
            server.setFault("/a.pbo", row.fault->only(1));
        }
        const auto partial = folder / "partial.part";
        // Each row starts from the same 75,000-byte partial, whatever the previous row left or
        // deleted.
        writeFile(partial, content.substr(0, have));
        const int before = server.requestCount();

        std::atomic<std::uint64_t> current{0};
        std::atomic<std::uint64_t> received{0};
        FileTransfer transfer = transferOf("/a.pbo", partial);
        transfer.resumeFrom = have;
        transfer.expectedSize = content.size();
        transfer.onFailure = FileFailure::Keep;
        transfer.currentBytes = &current;
        transfer.totalBytes = &received;
        // The file as the observer of written bytes pictures it: every piece
        // at its offset, nothing skipped.
        std::string observed = content.substr(0, have);
        // An offset below the current size means the file was restarted. For example, a 200 answer
        // writes its first piece at offset 0, which empties observed before appending. An offset
        // past the end would mean a gap.
        transfer.onBodyWritten = [&](std::uint64_t offset, std::span<const char> bytes) {
            ASSERT_LE(offset, observed.size()) << "a piece past the bytes written so far";
            observed.resize(offset);
            observed.append(bytes.data(), bytes.size());
        };
        HttpSession session;
        EXPECT_EQ(session.downloadToFile(transfer), row.result);

        // Exactly one request per row: no outcome is retried.
        ASSERT_EQ(server.requestCount(), before + 1);
        EXPECT_EQ(server.requests().back().header("range"),
                  row.sendsRange ? "bytes=" + std::to_string(have) + "-" : "");
        if (row.left) {
            EXPECT_EQ(readFile(partial), *row.left);
            EXPECT_TRUE(observed == *row.left)
                << "the observer saw other bytes than the file holds";
        } else {
            EXPECT_FALSE(std::filesystem::exists(partial)) << "the partial should be gone";
        }
        if (row.result == DownloadResult::Completed) {
            // For a resumed 206, current counts the 75,000 bytes already there plus the 125,000
            // received.
            EXPECT_EQ(current.load(), content.size()) << "the file's bytes, resumed ones included";
        }
    }
}

// A file never grows past its size limit, whether the body is too long, has
// no end, or continues a partial that already holds most of it.
TEST_F(HttpSessionTest, AFileBodyStopsAtItsSizeLimit) {
    const std::string content = patternBody(30'000);
    server.setFile("/a.pbo", content);
    // The fault supplies the body here, so the file's own content is empty.
    server.setFile("/endless.pbo", "");
    server.setFault("/endless.pbo", Fault::endlessBody());
    struct Case {
        const char* name;
        const char* path;
        std::uint64_t limit;
        std::uint64_t resumeFrom;
        DownloadResult result;
    };
    // In the last row, 20,000 bytes already in the file plus the 10,000-byte rest make 30,000, one
    // more than the limit of 29,999. The rest alone is under the limit.
    const Case cases[] = {
        {"a body of exactly the limit", "/a.pbo", content.size(), 0, DownloadResult::Completed},
        {"one byte more than the limit", "/a.pbo", content.size() - 1, 0,
         DownloadResult::TransferFailed},
        {"an endless chunked body", "/endless.pbo", 3'000'000, 0, DownloadResult::TransferFailed},
        {"the rest of a partial past the limit", "/a.pbo", content.size() - 1, 20'000,
         DownloadResult::TransferFailed},
    };
    HttpSession session;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto target = folder.path() / "file.part";
        writeFile(target, content.substr(0, row.resumeFrom));
        FileTransfer transfer = transferOf(row.path, target);
        transfer.resumeFrom = row.resumeFrom;
        transfer.expectedSize = content.size();
        transfer.sizeLimit = row.limit;
        transfer.onFailure = FileFailure::Keep;
        EXPECT_EQ(session.downloadToFile(std::move(transfer)), row.result);
        const std::string left = readFile(target);
        // This holds for failed rows too: a kept file never passes the limit.
        EXPECT_LE(left.size(), row.limit) << "the file grew past its limit";
        if (row.result == DownloadResult::Completed) {
            EXPECT_TRUE(left == content) << "the file is not the body";
        }
    }
    // Bounds what the server managed to send, showing the endless body stopped being read once the
    // limit was hit.
    EXPECT_LT(server.bodyBytesSent(), 20'000'000u) << "the endless body was read on and on";
}

// A 206 answer to a request without a range is a failure, and the target does not stay behind.
TEST_F(HttpSessionTest, ARangeAnswerToAWholeRequestFails) {
    server.setFile("/a.pbo", "whole file");
    server.setFault("/a.pbo", Fault::withStatus(206, "whole"));
    HttpSession session;
    EXPECT_EQ(session.downloadToFile(transferOf("/a.pbo", folder / "a.pbo")),
              DownloadResult::TransferFailed);
    EXPECT_FALSE(std::filesystem::exists(folder / "a.pbo"));
}

}  // namespace

// The files of each row together cannot arrive faster than the cap allows:
// the whole time, less what the limit gives on credit (a bucket of a tenth
// of a second, and at most one receive buffer per transfer taken last and
// never paid back). A limit that lets too much through ends too early.
TEST_F(HttpSessionTest, TheSpeedLimitHoldsForAllTransfersTogether) {
    // 2 << 20 is 2 MiB per file, so each row moves 8 MiB in all.
    constexpr std::size_t fileBytes = 2 << 20;
    constexpr std::size_t files = 4;
    // 256 KiB, the receive buffer per transfer that the credit allows for.
    constexpr double receiveBuffer = 256 * 1024;
    for (std::size_t index = 0; index < files; ++index) {
        server.setFile("/f" + std::to_string(index), patternBody(fileBytes));
    }
    struct Row {
        const char* name;
        std::size_t connections;
        std::uint64_t cap;
    };
    const Row rows[] = {
        {"one connection", 1, 4 << 20},
        {"four connections", 4, 4 << 20},
        {"four connections, a higher cap", 4, 8 << 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HttpSession session(row.connections);
        // One cap for the whole session, shared by all four transfers rather than set per
        // transfer.
        session.setSpeedLimit(row.cap);
        const auto started = std::chrono::steady_clock::now();
        std::vector<TransferId> ids;
        for (std::size_t index = 0; index < files; ++index) {
            const std::string name = "f" + std::to_string(index);
            // Targets are named by row and file, e.g. "one connectionf0", so rows never write over
            // each other.
            ids.push_back(session.start(transferOf("/" + name, folder / (row.name + name))));
        }
        const auto results = finishAll(session);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        for (const TransferId id : ids) {
            EXPECT_EQ(results.at(id), DownloadResult::Completed);
        }
        // Worked for "one connection" at 4 MiB/s: 0.1 × 4,194,304 + 1 × 262,144 ≈ 681,574 bytes of
        // credit. That gives (8,388,608 − 681,574) / 4,194,304 ≈ 1.84 s at the least. The
        // four-connection rows come to about 1.65 s, and at 8 MiB/s to about 0.78 s.
        const double credit = 0.1 * static_cast<double>(row.cap) +
                              static_cast<double>(std::min(row.connections, files)) * receiveBuffer;
        const double fewestSeconds =
            (static_cast<double>(files * fileBytes) - credit) / static_cast<double>(row.cap);
        EXPECT_GE(seconds, fewestSeconds) << "the files came faster than the cap";
    }
}

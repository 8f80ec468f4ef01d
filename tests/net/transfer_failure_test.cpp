// Every failed request is reported with its address and a cause a person
// understands, over real sockets: the in-process server, a stopped one, a
// name that cannot exist.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "net/http_session.hpp"
#include "support/test_files.hpp"
#include "support/test_http_server.hpp"

using namespace std::chrono_literals;

namespace {

// The reports of one request through a session, for text and for a file.
struct Reported {
    std::vector<TransferReport> text;
    std::vector<TransferReport> file;
};

Reported fetchBothWays(const std::string& url, const std::filesystem::path& target,
                       const TransferOptions& options) {
    Reported reported;
    {
        HttpSession session;
        session.setObserver([&](const TransferReport& report) { reported.text.push_back(report); });
        std::string body;
        session.downloadToString(url, body, options);
    }
    {
        HttpSession session;
        session.setObserver([&](const TransferReport& report) { reported.file.push_back(report); });
        FileTransfer transfer;
        transfer.url = url;
        transfer.path = target;
        transfer.options = options;
        session.downloadToFile(std::move(transfer));
    }
    return reported;
}

TEST(TransferFailureTest, EachFailureNamesItsAddressAndCause) {
    TestHttpServer server;
    server.setFile("/dayz/latest.txt", "servers");
    server.setFile("/slow", "late");
    server.setFault("/slow", Fault::stalling(5s));
    server.setFile("/pause", "firstsecond");
    server.setFault("/pause", Fault::pausingAfter(5, 5s));
    server.setFault("/gone", Fault::withStatus(410));

    std::string refusedUrl;
    {
        TestHttpServer stopped;
        refusedUrl = stopped.url("/dayz/latest.txt");
    }

    TransferOptions options;
    options.firstByteLimit = 300ms;
    options.stallLimit = 300ms;
    TemporaryFolder folder;

    struct Case {
        const char* name;
        std::string url;
        std::string cause;  // the whole cause, or its beginning when `prefix`
        bool prefix = false;
        DownloadResult fileResult;
    };
    const std::vector<Case> cases = {
        {"refused", refusedUrl, "connection refused", false, DownloadResult::NoAnswer},
        {"wrong path", server.url("/daze/latest.txt"), "HTTP 404 Not Found", false,
         DownloadResult::TransferFailed},
        {"other status", server.url("/gone"), "HTTP 410", true, DownloadResult::TransferFailed},
        {"unknown host", "http://no-such-host.invalid/dayz/latest.txt", "host not found", false,
         DownloadResult::NoAnswer},
        {"no answer", server.url("/slow"), "timed out: no answer within 300 ms", false,
         DownloadResult::NoAnswer},
        {"stalled body", server.url("/pause"), "timed out: no data for 300 ms", false,
         DownloadResult::NoAnswer},
        {"not http", "nope://127.0.0.1/file", "not an address this launcher can fetch", true,
         DownloadResult::TransferFailed},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const Reported reported = fetchBothWays(row.url, folder / row.name, options);
        for (const auto* reports : {&reported.text, &reported.file}) {
            ASSERT_EQ(reports->size(), 1u);
            const TransferReport& report = reports->front();
            EXPECT_EQ(report.url, row.url);
            EXPECT_FALSE(report.completed());
            if (row.prefix) {
                EXPECT_EQ(report.cause.rfind(row.cause, 0), 0u)
                    << "expected a cause starting with \"" << row.cause << "\", got \""
                    << report.cause << "\"";
            } else {
                EXPECT_EQ(report.cause, row.cause);
            }
            EXPECT_EQ(describeTransfer(report), row.url + ": " + report.cause);
        }
        EXPECT_EQ(reported.file.front().result, row.fileResult);
    }
}

TEST(TransferFailureTest, SuccessesAndRedirectsAreReportedToo) {
    TestHttpServer server;
    server.setFile("/dayz/latest.txt", "twelve bytes");
    server.setFault("/old", Fault::redirect("/dayz/latest.txt", 301));
    TemporaryFolder folder;

    const Reported direct = fetchBothWays(server.url("/dayz/latest.txt"), folder / "a", {});
    for (const auto* reports : {&direct.text, &direct.file}) {
        ASSERT_EQ(reports->size(), 1u);
        EXPECT_TRUE(reports->front().completed());
        EXPECT_EQ(reports->front().cause, "");
        EXPECT_EQ(describeTransfer(reports->front()),
                  server.url("/dayz/latest.txt") + ": HTTP 200, 12 bytes");
    }

    // Credentials in an address stay out of every description.
    TransferReport withPassword;
    withPassword.url = "https://admin:secret@updates.example.org/dayz/latest.txt";
    withPassword.cause = "host not found";
    EXPECT_EQ(describeTransfer(withPassword),
              "https://***@updates.example.org/dayz/latest.txt: host not found");

    const Reported moved = fetchBothWays(server.url("/old"), folder / "b", {});
    ASSERT_EQ(moved.text.size(), 1u);
    EXPECT_EQ(moved.text.front().finalUrl, server.url("/dayz/latest.txt"));
    EXPECT_EQ(describeTransfer(moved.text.front()), server.url("/old") + " (redirected to " +
                                                        server.url("/dayz/latest.txt") +
                                                        "): HTTP 200, 12 bytes");
}

TEST(TransferFailureTest, FileFailuresOfTheSessionItselfSayWhat) {
    TestHttpServer server;
    server.setFile("/big", std::string(1000, 'x'));
    TemporaryFolder folder;

    std::vector<TransferReport> reports;
    HttpSession session;
    session.setObserver([&](const TransferReport& report) { reports.push_back(report); });

    // The target's folder is a file: nothing can be opened, no request made.
    writeFile(folder / "blocker", "a file");
    FileTransfer unopenable;
    unopenable.url = server.url("/big");
    unopenable.path = folder / "blocker" / "big";
    EXPECT_EQ(session.downloadToFile(unopenable), DownloadResult::TargetOpenFailed);

    FileTransfer limited;
    limited.url = server.url("/big");
    limited.path = folder / "big";
    limited.sizeLimit = 100;
    EXPECT_EQ(session.downloadToFile(limited), DownloadResult::TransferFailed);

    TransferOptions smallCap;
    smallCap.maxBodyBytes = 10;
    std::string body;
    EXPECT_FALSE(session.downloadToString(server.url("/big"), body, smallCap));

    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].cause,
              "'" + (folder / "blocker" / "big").string() + "' could not be opened for writing");
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(reports[1].cause, "the answer is larger than the file may be");
    EXPECT_EQ(reports[2].cause, "the answer is larger than 10 bytes");
}

}  // namespace

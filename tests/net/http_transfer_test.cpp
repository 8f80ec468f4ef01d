/*
 * Tests the free functions downloadToString and downloadToFile against a TestHttpServer. SetUp
 * populates the server with files and per-path faults: redirects, loops, odd statuses, a cut body,
 * pauses and silences. checkAnswers runs each case through both functions, requiring success only
 * for a complete 200 answer and requiring a failed file download to delete the target. Further
 * tests cover the stall, first-byte and low-speed limits, the redirect and memory caps, a refused
 * connection, creating and failing to open targets, and the current and total byte counters.
 */
#include "net/http_transfer.hpp"
#include "support/test_files.hpp"
#include "support/test_http_server.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

using namespace std::chrono_literals;

namespace {

// A cycle of 26 letters, 'a' to 'z', repeated to the size.
std::string patternBody(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        body[i] = static_cast<char>('a' + i % 26);
    }
    return body;
}

// 300,000 bytes, shared by SetUp and the cap and counter tests that compare against it.
const std::string bigBody = patternBody(300'000);

class HttpTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.setFile("/ok", "hello world");
        server.setFile("/big", bigBody);
        // "/missing" is not there: 404 with a page.
        server.setFault("/moved", Fault::redirect("/ok", 301));
        server.setFault("/found", Fault::redirect("/ok", 302));
        // Redirects to itself, so no redirect limit is ever enough and the download must fail.
        server.setFault("/loop", Fault::redirect("/loop", 302));
        server.setFault("/no-content", Fault::withStatus(204));
        // A 206 to a request that asked for no range counts as failure.
        server.setFault("/partial", Fault::withStatus(206, "partial"));
        server.setFile("/empty", "");
        // Promises 1,000 bytes, sends 100 and closes the connection.
        server.setFile("/cut", bigBody.substr(0, 1000));
        server.setFault("/cut", Fault::cutAfterBytes(100));
        // Sends a part, goes quiet, then sends the rest.
        for (const auto& [path, pause] :
             {std::pair{"/pause", 400ms}, std::pair{"/stall", 6000ms}}) {
            server.setFile(path, "firstsecond");
            server.setFault(path, Fault::pausingAfter(5, pause));
        }
        // Accepts the request and answers nothing for a long time.
        server.setFile("/silent", "late");
        server.setFault("/silent", Fault::stalling(6s));
    }

    TestHttpServer server;
    TemporaryFolder folder;
};

// A row with no body expects failure; failure is the DownloadResult that downloadToFile must
// return then.
struct AnswerCase {
    const char* name;
    const char* path;
    std::optional<std::string> body;  // the expected content, or nothing for a failure
    DownloadResult failure = DownloadResult::TransferFailed;  // of a file, when it fails
};

// Runs each case through both operations; a failed file download must leave
// nothing behind, even where a file stood before.
void checkAnswers(TestHttpServer& server, const std::filesystem::path& folder,
                  const std::vector<AnswerCase>& cases, const TransferOptions& options) {
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::string text;
        const bool textOk = downloadToString(server.url(row.path), text, options);
        EXPECT_EQ(textOk, row.body.has_value())
            << "downloadToString of " << row.path << " returned " << textOk;
        if (row.body && textOk) {
            EXPECT_EQ(text, *row.body);
        }

        const auto target = folder / (std::string(row.name) + ".bin");
        // A file is put at the target first, so success must replace it and failure must remove
        // it.
        writeFile(target, "content from before");
        const DownloadResult result =
            downloadToFile(server.url(row.path), target, nullptr, nullptr, options);
        if (row.body) {
            EXPECT_EQ(result, DownloadResult::Completed) << "downloadToFile of " << row.path;
            EXPECT_EQ(readFile(target), *row.body);
        } else {
            EXPECT_EQ(result, row.failure) << "downloadToFile of " << row.path;
            EXPECT_FALSE(std::filesystem::exists(target)) << target << " should have been deleted";
        }
    }
}

TEST_F(HttpTransferTest, OnlyACompleteAnswerWithCode200Succeeds) {
    const std::vector<AnswerCase> cases = {
        {"plain 200", "/ok", "hello world"},
        {"larger 200", "/big", bigBody},
        {"301 to 200", "/moved", "hello world"},
        {"302 to 200", "/found", "hello world"},
        {"empty 200", "/empty", ""},
        {"404 with a page", "/missing", std::nullopt},
        {"204", "/no-content", std::nullopt},
        {"206", "/partial", std::nullopt},
        {"body cut short", "/cut", std::nullopt},
        {"redirect loop", "/loop", std::nullopt},
    };
    checkAnswers(server, folder.path(), cases, TransferOptions{});
}

TEST_F(HttpTransferTest, StallLimitCountsOnlyTimeWithoutNewBytes) {
    TransferOptions options;
    // A stall limit of one second: /pause resumes within it, while /stall and /silent stay quiet
    // for six seconds and end as NoAnswer.
    options.stallLimit = 1s;
    const std::vector<AnswerCase> cases = {
        {"short pause then more", "/pause", "firstsecond"},
        {"stall after first bytes", "/stall", std::nullopt, DownloadResult::NoAnswer},
        {"no answer at all", "/silent", std::nullopt, DownloadResult::NoAnswer},
    };
    checkAnswers(server, folder.path(), cases, options);
}

// Each answer below would arrive whole within the stall limit; only the limit
// of its row ends it, and then as a server that did not answer.
TEST_F(HttpTransferTest, AnAnswerTooLateOrTooSlowIsNoAnswer) {
    server.setFile("/late", "late");
    server.setFault("/late", Fault::stalling(1500ms));
    server.setFile("/trickle", "abcdefghij");
    server.setFault("/trickle", Fault::trickling(1, 250ms));
    TransferOptions patient;
    // Ten seconds of stall limit, so only the first-byte or low-speed option of a row can end it.
    patient.stallLimit = 10s;
    TransferOptions quickFirstByte = patient;
    // /late holds its answer for 1,500 ms, far past the 300 ms allowed for the first byte.
    quickFirstByte.firstByteLimit = 300ms;
    TransferOptions minimumSpeed = patient;
    // One byte per 250 ms is 4 bytes a second, below 100 bytes per one-second window. The whole
    // ten bytes would still arrive in about 2.5 s.
    minimumSpeed.lowSpeedBytes = 100;
    minimumSpeed.lowSpeedWindow = 1s;
    struct Case {
        const char* name;
        const char* path;
        TransferOptions options;
        std::optional<std::string> body;
    };
    const Case cases[] = {
        {"late first byte within the default limits", "/late", patient, "late"},
        {"late first byte past its limit", "/late", quickFirstByte, std::nullopt},
        {"one byte every 250 ms within the default limits", "/trickle", patient, "abcdefghij"},
        {"one byte every 250 ms below the lowest speed", "/trickle", minimumSpeed, std::nullopt},
    };
    for (const Case& row : cases) {
        // Each row becomes a one-case run with its own options, failing as NoAnswer.
        checkAnswers(server, folder.path(),
                     {{row.name, row.path, row.body, DownloadResult::NoAnswer}}, row.options);
    }
}

TEST_F(HttpTransferTest, RedirectLimitIsAnOption) {
    TransferOptions options;
    // With no redirects allowed, the single 301 of /moved is already too many; a limit of one lets
    // it through.
    options.maxRedirects = 0;
    std::string text;
    EXPECT_FALSE(downloadToString(server.url("/moved"), text, options))
        << "a redirect beyond the limit succeeded";
    options.maxRedirects = 1;
    text.clear();
    EXPECT_TRUE(downloadToString(server.url("/moved"), text, options))
        << "one redirect within the limit failed";
}

TEST_F(HttpTransferTest, MemoryBodyOverTheCapFails) {
    struct Case {
        std::size_t cap;
        bool succeeds;
    };
    // Caps of 1,000 and 299,999 fail for the 300,000-byte body, and a cap equal to its size
    // succeeds. A failed read must not have held more than the cap.
    for (const Case row :
         {Case{1000, false}, Case{bigBody.size() - 1, false}, Case{bigBody.size(), true}}) {
        TransferOptions options;
        options.maxBodyBytes = row.cap;
        std::string text;
        EXPECT_EQ(downloadToString(server.url("/big"), text, options), row.succeeds)
            << "body of " << bigBody.size() << " bytes with a cap of " << row.cap;
        if (row.succeeds) {
            EXPECT_EQ(text, bigBody);
        } else {
            EXPECT_LE(text.size(), row.cap) << "more than the cap was held";
        }
    }
}

TEST_F(HttpTransferTest, ConnectionRefusedFails) {
    const std::string url = server.url("/ok");
    // The server is stopped before the request, so nothing listens at the URL and the file
    // download reports NoAnswer, leaving no file.
    server.stop();
    std::string text;
    EXPECT_FALSE(downloadToString(url, text));
    const auto target = folder.path() / "refused.bin";
    EXPECT_EQ(downloadToFile(url, target, nullptr, nullptr), DownloadResult::NoAnswer);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(HttpTransferTest, MissingFoldersOfTheTargetAreCreated) {
    // Four folders below the temporary folder that do not exist yet.
    const auto target = folder.path() / "addons" / "deep" / "er" / "file.pbo";
    ASSERT_EQ(downloadToFile(server.url("/ok"), target, nullptr, nullptr),
              DownloadResult::Completed);
    EXPECT_EQ(readFile(target), "hello world");
}

TEST_F(HttpTransferTest, TargetThatCannotBeOpenedFailsWithoutARequest) {
    const auto folderAtTarget = folder.path() / "a folder";
    std::filesystem::create_directories(folderAtTarget / "inside");
    const auto fileAsParent = folder.path() / "plain file";
    writeFile(fileAsParent, "keep me");
    struct Case {
        const char* name;
        std::filesystem::path target;
    };
    // Either a folder at the target or a file standing where a parent folder should be makes the
    // target unopenable.
    const Case cases[] = {
        {"a folder stands at the target", folderAtTarget},
        {"the parent folder is a file", fileAsParent / "child.bin"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(downloadToFile(server.url("/ok"), row.target, nullptr, nullptr),
                  DownloadResult::TargetOpenFailed);
    }
    // Opening is tried before any request, so the server saw none and neither obstacle was
    // changed.
    EXPECT_EQ(server.requestCount(), 0) << "a request reached the server";
    EXPECT_TRUE(std::filesystem::is_directory(folderAtTarget / "inside"))
        << "the folder was touched";
    EXPECT_EQ(readFile(fileAsParent), "keep me");
}

TEST_F(HttpTransferTest, CountersFollowEachTransfer) {
    // Start values that are not zero show how each counter is treated: current is overwritten,
    // total is added to.
    std::atomic<std::uint64_t> current{999};
    std::atomic<std::uint64_t> total{1000};
    ASSERT_EQ(downloadToFile(server.url("/big"), folder.path() / "big.bin", &current, &total),
              DownloadResult::Completed);
    EXPECT_EQ(current, bigBody.size()) << "current holds the bytes of this transfer";
    EXPECT_EQ(total, 1000 + bigBody.size()) << "total grows by the bytes received";

    // /moved redirects to /ok; the 11 bytes of "hello world" are the only body counted.
    ASSERT_EQ(downloadToFile(server.url("/moved"), folder.path() / "small.bin", &current, &total),
              DownloadResult::Completed);
    EXPECT_EQ(current, 11u) << "current starts again with each transfer";
    EXPECT_EQ(total, 1000 + bigBody.size() + 11) << "total keeps accumulating";

    // Either counter may be missing; the other is still kept.
    std::atomic<std::uint64_t> onlyCurrent{7};
    ASSERT_EQ(downloadToFile(server.url("/ok"), folder.path() / "a.bin", &onlyCurrent, nullptr),
              DownloadResult::Completed);
    EXPECT_EQ(onlyCurrent, 11u);
    std::atomic<std::uint64_t> onlyTotal{7};
    ASSERT_EQ(downloadToFile(server.url("/ok"), folder.path() / "b.bin", nullptr, &onlyTotal),
              DownloadResult::Completed);
    // 7 already there plus the 11 received.
    EXPECT_EQ(onlyTotal, 18u);
}

}  // namespace

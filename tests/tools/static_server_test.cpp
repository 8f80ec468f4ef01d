#include "tools/static_server.hpp"

#include <gtest/gtest.h>

#include "net/http_transfer.hpp"
#include "support/test_files.hpp"
#include "support/test_http_server.hpp"
#include "tools/tool_fixture.hpp"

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

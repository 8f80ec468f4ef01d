#include "tools/static_server.hpp"

#include <gtest/gtest.h>

#include "net/http_transfer.hpp"
#include "net/local_server.hpp"
#include "net/temporary_folder.hpp"
#include "tools/tool_fixture.hpp"

namespace fs = std::filesystem;

namespace {

TEST(StaticServerTest, ServesFilesBelowTheFolderOnly) {
    TemporaryFolder folder;
    const fs::path root = folder.path() / "tree";
    writeFile(root / "dayz" / "latest.txt", "launcher_md5 = x\n");
    writeFile(root / "dayz" / "DZKestrelmor" / "a b%.pbo", patternText(700'000, 'q'));
    writeFile(folder.path() / "secret.txt", "outside the tree");

    LocalServer server;
    serveFolder(server.server, root);
    server.start();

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
        const bool ok = downloadToString(server.url(row.path), body);
        EXPECT_EQ(ok, row.body.has_value()) << row.path << " answered with " << body.substr(0, 80);
        if (row.body && ok) {
            EXPECT_TRUE(body == *row.body) << "wrong body of " << body.size() << " bytes";
        }
    }
}

}  // namespace

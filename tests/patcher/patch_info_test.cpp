#include "patcher/patch_info.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

const std::string digest32 = "0123456789abcdef0123456789abcdef";

TEST(PatchInfo, WrittenTextReadsBackTheSame) {
    struct Case {
        const char* name;
        PatchInfo info;
    };
    const Case cases[] = {
        {"one server", {digest32, "http://a.example", 5'242'880}},
        {"servers with ports and paths",
         {digest32, "http://127.0.0.1:8080/mirror;https://b.example/dz", 1}},
        {"no server: the updater is off", {digest32, "", 300}},
        {"no launcher published yet", {"", "http://a.example", 0}},
        {"largest size the launcher reads",
         {digest32, "http://a.example", 9'223'372'036'854'775'807}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = patchInfoText(c.info);
        const std::optional<PatchInfo> read = parsePatchInfo(text);
        ASSERT_TRUE(read.has_value()) << text;
        EXPECT_EQ(read->launcherDigest, c.info.launcherDigest) << text;
        EXPECT_EQ(read->updateServers, c.info.updateServers) << text;
        EXPECT_EQ(read->launcherSize, c.info.launcherSize) << text;
    }
}

TEST(PatchInfo, LauncherDigestInCapitalsReadsAsTheComputedDigest) {
    const std::optional<PatchInfo> read = parsePatchInfo(
        "launcher_md5 = 0123456789ABCDEF0123456789abcdef\nupdate_servers = http://a.example\n");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->launcherDigest, digest32);
    EXPECT_EQ(read->updateServers, "http://a.example");
}

TEST(PatchInfo, TextIsThreeKeyLinesThatOldLaunchersRead) {
    EXPECT_EQ(patchInfoText({digest32, "http://a.example;http://b.example", 42}),
              "launcher_md5 = " + digest32 +
                  "\n"
                  "launcher_size = 42\n"
                  "update_servers = http://a.example;http://b.example\n");
}

TEST(PatchInfo, TextThatDoesNotParseGivesNothing) {
    EXPECT_FALSE(parsePatchInfo("update_servers = x\nupdate_servers = y\n").has_value())
        << "a duplicated key fails the parse";
    EXPECT_FALSE(parsePatchInfo("<html>not found</html>\n").has_value());
}

}  // namespace

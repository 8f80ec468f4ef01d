#include "patcher/tree/patch_info.hpp"
#include "patcher/release/signed_release.hpp"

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

TEST(PatchInfo, ReleaseKeysFollowTheThreeKeysAndReadBack) {
    PatchInfo info{digest32, "http://a.example", 42};
    info.release = "12";
    info.launcherSha256 = std::string(64, 'a');
    info.checksumsSha256 = std::string(64, 'b');
    info.expires = "2031-02-03T04:05:06Z";
    const std::string text = patchInfoText(info);
    EXPECT_EQ(text, "launcher_md5 = " + digest32 +
                        "\nlauncher_size = 42\nupdate_servers = http://a.example\nrelease = 12\n"
                        "launcher_sha256 = " +
                        std::string(64, 'a') + "\nchecksums_sha256 = " + std::string(64, 'b') +
                        "\nexpires = 2031-02-03T04:05:06Z\n")
        << "no links_sha256 line for a release without a links file";
    std::optional<PatchInfo> read = parsePatchInfo(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->release, "12");
    EXPECT_EQ(read->launcherSha256, info.launcherSha256);
    EXPECT_EQ(read->checksumsSha256, info.checksumsSha256);
    EXPECT_EQ(read->linksSha256, "");
    EXPECT_EQ(read->expires, info.expires);
    EXPECT_EQ(releaseKeysProblem(*read), "");
}

// Only a launcher with a release key looks at these; it refuses a signed
// file whose keys are malformed.
TEST(PatchInfo, MalformedReleaseKeysAreNamed) {
    const std::string sha = std::string(63, 'c') + "D";
    struct Case {
        const char* name;
        std::string release, launcherSha256, checksumsSha256, linksSha256, expires;
        std::string problem;  // part of it; "" for none
    };
    const Case cases[] = {
        {"complete", "1", sha, sha, sha, "2031-02-03T04:05:06Z", ""},
        {"no links file, no expiry", "9223372036854775807", sha, sha, "", "", ""},
        {"no release", "", sha, sha, "", "", "release ''"},
        {"release 0", "0", sha, sha, "", "", "release '0'"},
        {"release with a sign", "+3", sha, sha, "", "", "release '+3'"},
        {"release past 63 bits", "9223372036854775808", sha, sha, "", "", "release '9223"},
        {"short launcher digest", "1", sha.substr(1), sha, "", "", "launcher_sha256"},
        {"no list digest", "1", sha, "", "", "", "checksums_sha256"},
        {"a list digest with a blank", "1", sha, sha.substr(1) + " ", "", "", "checksums_sha256"},
        {"a links digest not hexadecimal", "1", sha, sha, std::string(64, 'g'), "", "links_sha256"},
        {"an expiry without its Z", "1", sha, sha, "", "2031-02-03T04:05:06", "expires"},
        {"an expiry on 30 February", "1", sha, sha, "", "2031-02-30T04:05:06Z", "expires"},
        {"an expiry at 24 o'clock", "1", sha, sha, "", "2031-02-03T24:00:00Z", "expires"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatchInfo info;
        info.release = c.release;
        info.launcherSha256 = c.launcherSha256;
        info.checksumsSha256 = c.checksumsSha256;
        info.linksSha256 = c.linksSha256;
        info.expires = c.expires;
        const std::string problem = releaseKeysProblem(info);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "");
            EXPECT_EQ(info.launcherSha256, std::string(63, 'c') + "d") << "kept in lower case";
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        }
    }
    const auto time = utcTimeOf("2031-02-03T04:05:06Z");
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(utcTimeText(*time), "2031-02-03T04:05:06Z");
    // Years the clock cannot hold (a fuzz find: the conversion overflowed).
    for (const char* beyond :
         {"1015-02-03T04:05:06Z", "1969-12-31T23:59:59Z", "9999-12-31T23:59:59Z"}) {
        EXPECT_FALSE(utcTimeOf(beyond).has_value()) << beyond;
    }
}

TEST(PatchInfo, TextThatDoesNotParseGivesNothing) {
    EXPECT_FALSE(parsePatchInfo("update_servers = x\nupdate_servers = y\n").has_value())
        << "a duplicated key fails the parse";
    EXPECT_FALSE(parsePatchInfo("<html>not found</html>\n").has_value());
}

// What a captive portal answers parses as key = value text too; without any
// of the three keys it is no patch info file, or it would switch updates off.
TEST(PatchInfo, TextWithoutAnyOfTheThreeKeysIsNoPatchInfoFile) {
    struct Case {
        const char* name;
        const char* text;
        bool isPatchInfo;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"blank lines and a comment", "\n\n# nothing here\n", false},
        {"one-line HTML with '='",
         "<html><meta http-equiv=\"refresh\" content=\"0;url=http://login.example/\"></html>",
         false},
        {"other keys only", "release = 4\nwelcome = sign in\n", false},
        {"only an empty update_servers", "update_servers =\n", true},
        {"only launcher_size", "launcher_size = 12\n", true},
        {"only launcher_md5", "launcher_md5 = x\n", true},
        {"the keys under a section: not read, but a patch info file",
         "[launcher]\nupdate_servers = http://a.example\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PatchInfo> read = parsePatchInfo(c.text);
        EXPECT_EQ(read.has_value(), c.isPatchInfo);
        if (read) {
            EXPECT_EQ(read->updateServers, "") << "keys under a section are not read";
        }
    }
}

}  // namespace

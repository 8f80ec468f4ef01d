// The release keys of a signed patch info and the times they carry, read
// without a server: what a launcher with a release key refuses before it
// takes a release.

#include <gtest/gtest.h>

#include <string>

#include "patcher/release/signed_release.hpp"
#include "patcher/tree/patch_info.hpp"

namespace {

// Only a launcher with a release key looks at these; it refuses a signed
// file whose keys are malformed.
TEST(ReleaseKeys, MalformedReleaseKeysAreNamed) {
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

}  // namespace

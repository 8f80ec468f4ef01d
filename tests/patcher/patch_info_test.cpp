/*
 * Tests the text form of PatchInfo. patchInfoText writes "key = value" lines, parsePatchInfo reads
 * text back into an optional PatchInfo, and signatureLine makes the signature line. The tests
 * cover the round trip of every field, the exact line order of the written text, case folding of
 * the launcher digest, and rejection of text that does not parse. They also cover the rule that
 * text needs at least one of launcher_md5, launcher_size or update_servers to count as a patch
 * info file. The global PrintTo lets Google Test show a whole written file when a PatchInfo
 * comparison fails.
 */
#include "patcher/tree/patch_info.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

// A failed comparison shows the whole file.
void PrintTo(const PatchInfo& info, std::ostream* out) {
    *out << "\n" << patchInfoText(info);
}

namespace {

// Thirty-two lowercase hex characters; the capitals test expects exactly this lowercase form back.
const std::string digest32 = "0123456789abcdef0123456789abcdef";

// Every field set, each to a text no other field holds. The binding names
// every field: one added to PatchInfo stops this compiling until it is set
// here too, so that the round trip below covers its key.
PatchInfo everyFieldSet() {
    PatchInfo info;
    auto& [launcherDigest, updateServers, launcherSize, release, launcherSha256, checksumsSha256,
           linksSha256, expires, signature] = info;
    launcherDigest = digest32;
    updateServers = "http://a.example;https://b.example:8443/dz";
    // 9'223'372'036'854'775'807 is 2^63 − 1, the largest signed 64-bit value, and is also the last
    // round-trip case.
    launcherSize = 9'223'372'036'854'775'807;
    release = "12";
    launcherSha256 = std::string(64, 'a');
    checksumsSha256 = std::string(64, 'b');
    linksSha256 = std::string(64, 'c');
    expires = "2031-02-03T04:05:06Z";
    // Base64 holds '+', '/' and '=': all of it is the value.
    signature = "ab+/" + std::string(80, 'Q') + "==";
    return info;
}

TEST(PatchInfo, WrittenTextReadsBackTheSame) {
    struct Case {
        const char* name;
        PatchInfo info;
    };
    // everyFieldSet with the two keys a release may leave out cleared, checking that absent keys
    // read back as empty strings.
    PatchInfo noLinksNoExpiry = everyFieldSet();
    noLinksNoExpiry.linksSha256.clear();
    noLinksNoExpiry.expires.clear();
    // The short initialisers {digest, servers, size} fill launcherDigest, updateServers and
    // launcherSize, the first three fields in the structured binding's order; every other field
    // stays empty.
    const Case cases[] = {
        {"every key", everyFieldSet()},
        {"a release without links file or expiry", noLinksNoExpiry},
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
        // Equality of the whole struct; on failure, PrintTo shows both as full text.
        EXPECT_EQ(*read, c.info);
    }
}

TEST(PatchInfo, LauncherDigestInCapitalsReadsAsTheComputedDigest) {
    // The first sixteen hex digits are in capitals; the parsed digest must equal the all-lowercase
    // digest32.
    const std::optional<PatchInfo> read = parsePatchInfo(
        "launcher_md5 = 0123456789ABCDEF0123456789abcdef\nupdate_servers = http://a.example\n");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->launcherDigest, digest32);
    EXPECT_EQ(read->updateServers, "http://a.example");
}

TEST(PatchInfo, TextIsThreeKeyLinesThatOldLaunchersRead) {
    // With only the first three fields set, exactly three lines come out, in the order md5, size,
    // servers.
    EXPECT_EQ(patchInfoText({digest32, "http://a.example;http://b.example", 42}),
              "launcher_md5 = " + digest32 +
                  "\n"
                  "launcher_size = 42\n"
                  "update_servers = http://a.example;http://b.example\n");
}

TEST(PatchInfo, ReleaseKeysFollowTheThreeKeysAndReadBack) {
    // The release keys are written after the three base lines, in the order release,
    // launcher_sha256, checksums_sha256, expires.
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
    const std::optional<PatchInfo> read = parsePatchInfo(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, info);
}

// The signature signs every line before it: it is written last.
TEST(PatchInfo, TheSignatureLineComesLast) {
    PatchInfo info = everyFieldSet();
    const std::string text = patchInfoText(info);
    info.signature.clear();
    // The text with a signature equals the text without it plus one signatureLine, so the
    // signature is the only extra line and it is the last one.
    EXPECT_EQ(text, patchInfoText(info) + signatureLine(everyFieldSet().signature));
    EXPECT_EQ(signatureLine("c2ln"), "signature = c2ln\n");
}

TEST(PatchInfo, TextThatDoesNotParseGivesNothing) {
    // A repeated key and an HTML line without '=' both give an empty optional rather than a
    // partial PatchInfo.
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
    // A single one of the three keys is enough, even with an empty value; other keys alone or no
    // keys give nothing.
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
        // Checked only for the rows that parse; in the section row it shows that update_servers
        // under "[launcher]" was not taken.
        if (read) {
            EXPECT_EQ(read->updateServers, "") << "keys under a section are not read";
        }
    }
}

}  // namespace

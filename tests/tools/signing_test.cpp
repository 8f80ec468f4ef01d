// kestrel keygen, publish --signing-key and sync --public-key, end to end
// in-process: the key files, the signed tree as written to disk, and a sync
// that takes only what the key vouches for.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

#include "patcher/digest/file_digest.hpp"
#include "patcher/patcher.hpp"
#include "patcher/release/release_key.hpp"
#include "patcher/release/signed_release.hpp"
#include "patcher/tree/checksum_list.hpp"
#include "patcher/tree/patch_info.hpp"
#include "support/environment.hpp"
#include "support/test_files.hpp"
#include "support/test_http_server.hpp"
#include "support/tool_fixture.hpp"
#include "tools/publish.hpp"
#include "tools/release_signing.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class SigningTest : public ::testing::Test {
protected:
    void SetUp() override {
        environment.set("LOCALAPPDATA", (folder.path() / "appdata").string());
        writeFiles(folder.path() / "source", sampleGameFiles());
        writeFile(folder.path() / "launcher", "launcher bytes");
        writeFile(folder.path() / "links.txt", "#SITE\nhttps://example.org/\n");
        const CommandOutput made = runCommand(keygenCommand, {keyFile.string()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        publicKey = made.out.substr(0, made.out.find('\n'));
        server.serveFolder(tree);
    }

    CommandOutput publish(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {"--game",     (folder.path() / "source").string(),
                                              "--launcher", (folder.path() / "launcher").string(),
                                              "--out",      tree.string(),
                                              "--server",   server.base(),
                                              "--links",    (folder.path() / "links.txt").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return runCommand(publishCommand, arguments);
    }

    CommandOutput sync(std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"--game", game.string(), "--patch-server",
                                              server.base()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        SyncTimings timings;
        timings.stallLimit = 5s;
        timings.retryPause = 1ms;
        timings.reportPoll = 5ms;
        timings.displayInterval = 5ms;
        return runCommand([&](std::span<const std::string> args,
                              Console& console) { return syncCommand(args, console, timings); },
                          arguments);
    }

    fs::path remoteRoot() const { return tree / "dayz"; }

    TemporaryFolder folder;
    EnvironmentOverride environment;
    fs::path keyFile = folder.path() / "keys" / "community.key";
    fs::path tree = folder.path() / "tree";
    fs::path game = folder.path() / "DayZ Server";
    std::string publicKey;
    TestHttpServer server;
};

TEST_F(SigningTest, KeygenKeepsThePrivateKeyToItsFileAndPrintsThePublicOne) {
    EXPECT_TRUE(releaseKeyFromText(publicKey).has_value()) << publicKey;
    EXPECT_EQ(readFile(publicKeyFileOf(keyFile)), publicKey + "\n");
    const std::string secret = readFile(keyFile);
    EXPECT_NE(secret.find("BEGIN PRIVATE KEY"), std::string::npos);

    // A second keygen never replaces the key; nothing of it is printed.
    const CommandOutput again = runCommand(keygenCommand, {keyFile.string()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
    EXPECT_EQ(readFile(keyFile), secret);
    EXPECT_EQ(runCommand(keygenCommand, {}).exitCode, 2);
    EXPECT_EQ(runCommand(keygenCommand, {"a", "b"}).exitCode, 2);

    const CommandOutput published = publish({"--signing-key", keyFile.string()});
    ASSERT_EQ(published.exitCode, 0) << published.err;
    for (const CommandOutput* output : {&again, &published}) {
        EXPECT_EQ(output->out.find("PRIVATE"), std::string::npos);
        EXPECT_EQ(output->err.find("PRIVATE"), std::string::npos);
    }
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(readFile(entry.path()).find("PRIVATE"), std::string::npos) << entry.path();
        }
    }
}

// Anything at either name of the pair stops keygen before it makes a key:
// nothing is overwritten, no link is followed.
TEST_F(SigningTest, KeygenRefusesAnythingAtEitherName) {
    const fs::path target = folder.path() / "elsewhere.txt";
    struct Case {
        std::string name;
        std::function<void(const fs::path& key)> plant;
    };
    const std::vector<Case> cases = {
        {"an existing KEY.pub",
         [](const fs::path& key) { writeFile(publicKeyFileOf(key), "old"); }},
        {"a link at KEY", [&](const fs::path& key) { fs::create_symlink(target, key); }},
        {"a link at KEY.pub",
         [&](const fs::path& key) { fs::create_symlink(target, publicKeyFileOf(key)); }},
        {"a dangling link at KEY.pub",
         [&](const fs::path& key) {
             fs::create_symlink(folder.path() / "nowhere", publicKeyFileOf(key));
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const fs::path keys = folder.path() / "planted";
        fs::remove_all(keys);
        fs::create_directories(keys);
        writeFile(target, "the admin's file");
        const fs::path key = keys / "new.key";
        row.plant(key);
        std::set<std::string> before;
        for (const auto& entry : fs::directory_iterator(keys)) {
            before.insert(
                entry.path().filename().string() + " " +
                (fs::is_symlink(entry.symlink_status()) ? "link" : readFile(entry.path())));
        }
        const CommandOutput made = runCommand(keygenCommand, {key.string()});
        EXPECT_EQ(made.exitCode, 1);
        EXPECT_NE(made.err.find("exists already"), std::string::npos) << made.err;
        EXPECT_EQ(made.out, "") << "no key is made";
        std::set<std::string> after;
        for (const auto& entry : fs::directory_iterator(keys)) {
            after.insert(
                entry.path().filename().string() + " " +
                (fs::is_symlink(entry.symlink_status()) ? "link" : readFile(entry.path())));
        }
        EXPECT_EQ(after, before) << "nothing is made or overwritten";
        EXPECT_EQ(readFile(target), "the admin's file");
        EXPECT_FALSE(fs::exists(folder.path() / "nowhere"));
    }
}

TEST_F(SigningTest, KeygenMakesThePrivateKeyFileOwnerOnly) {
    EXPECT_EQ(fs::status(keyFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SigningTest, ASignedTreeBindsEveryFileAndCountsItsReleases) {
    ASSERT_EQ(publish({"--signing-key", keyFile.string(), "--expires", "30"}).exitCode, 0);
    const std::string text = readFile(remoteRoot() / "latest.txt");
    std::optional<PatchInfo> info = parsePatchInfo(text);
    ASSERT_TRUE(info);
    EXPECT_EQ(releaseKeysProblem(*info), "");
    EXPECT_EQ(info->release, "1");
    EXPECT_EQ(info->launcherSha256, sha256Hex("launcher bytes"));
    EXPECT_EQ(info->checksumsSha256, sha256Hex(readFile(remoteRoot() / "checksums.txt")));
    EXPECT_EQ(info->linksSha256, sha256Hex(readFile(remoteRoot() / "news.txt")));
    const auto expires = utcTimeOf(info->expires);
    ASSERT_TRUE(expires) << info->expires;
    EXPECT_GT(*expires, std::chrono::system_clock::now() + std::chrono::days(29));
    EXPECT_LT(*expires, std::chrono::system_clock::now() + std::chrono::days(31));

    const auto signature = signatureFromFileText(readFile(remoteRoot() / "latest.txt.sig"));
    ASSERT_TRUE(signature);
    EXPECT_TRUE(signatureVerifies(*releaseKeyFromText(publicKey), text, *signature));
    EXPECT_FALSE(signatureVerifies(*releaseKeyFromText(publicKey), text + " ", *signature));

    const std::vector<ChecksumEntry> entries =
        parseChecksumList(readFile(remoteRoot() / "checksums.txt"));
    ASSERT_EQ(entries.size(), sampleGameFiles().size());
    for (const ChecksumEntry& entry : entries) {
        std::string relative = entry.path;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        EXPECT_EQ(entry.sha256, sha256Hex(readFile(folder.path() / "source" / relative)))
            << entry.path;
    }

    // Each publish is one release higher; a lower one would be refused by
    // launchers that took the last, so publish refuses it too.
    ASSERT_EQ(publish({"--signing-key", keyFile.string()}).exitCode, 0);
    EXPECT_EQ(parsePatchInfo(readFile(remoteRoot() / "latest.txt"))->release, "2");
    ASSERT_EQ(publish({"--signing-key", keyFile.string(), "--release", "40"}).exitCode, 0);
    EXPECT_EQ(parsePatchInfo(readFile(remoteRoot() / "latest.txt"))->release, "40");
    const CommandOutput lower = publish({"--signing-key", keyFile.string(), "--release", "39"});
    EXPECT_EQ(lower.exitCode, 1);
    EXPECT_NE(lower.err.find("lower than the tree's release 40"), std::string::npos) << lower.err;
    EXPECT_EQ(parsePatchInfo(readFile(remoteRoot() / "latest.txt"))->release, "40");
}

TEST_F(SigningTest, WithoutASigningKeyTheTreeIsWrittenAsBefore) {
    ASSERT_EQ(publish().exitCode, 0);
    EXPECT_EQ(readFile(remoteRoot() / "latest.txt"),
              "launcher_md5 = " + fileDigestOfPath(folder.path() / "launcher") +
                  "\nlauncher_size = 14\nupdate_servers = " + server.base() + "\n");
    EXPECT_FALSE(fs::exists(remoteRoot() / "latest.txt.sig"));
    std::istringstream lines(readFile(remoteRoot() / "checksums.txt"));
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
    }
}

TEST_F(SigningTest, SyncWithAKeyTakesOnlyWhatTheKeyVouchesFor) {
    ASSERT_EQ(publish({"--signing-key", keyFile.string(), "--release", "3"}).exitCode, 0);

    // By the .pub file, and by its text.
    const CommandOutput synced = sync({"--public-key", publicKeyFileOf(keyFile).string()});
    EXPECT_EQ(synced.exitCode, 0) << synced.err;
    for (const auto& [relative, content] : sampleGameFiles()) {
        EXPECT_EQ(readFile(game / relative), content) << relative;
    }
    const fs::path state = folder.path() / "appdata" / "DayZ" / std::string(releaseStateFileName);
    EXPECT_EQ(highestAcceptedRelease(state, publicKey), 3u);
    EXPECT_EQ(sync({"--public-key", publicKey}).exitCode, 0);

    // Another community's key: no server answers as far as the sync is
    // concerned, and standard error says why.
    const CommandOutput otherKey =
        runCommand(keygenCommand, {(folder.path() / "keys" / "other.key").string()});
    const std::string other = otherKey.out.substr(0, otherKey.out.find('\n'));
    const CommandOutput refused = sync({"--public-key", other});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Refused " + server.base() +
                               "/dayz/latest.txt: the signature does not match"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find(std::string(noInternetMessage)), std::string::npos);

    // A replayed older release.
    ASSERT_EQ(publish({"--signing-key", keyFile.string(), "--release", "5"}).exitCode, 0);
    ASSERT_EQ(sync({"--public-key", publicKey}).exitCode, 0);
    fs::remove_all(tree);
    ASSERT_EQ(publish({"--signing-key", keyFile.string(), "--release", "4"}).exitCode, 0);
    const CommandOutput replayed = sync({"--public-key", publicKey});
    EXPECT_EQ(replayed.exitCode, 1);
    EXPECT_NE(replayed.err.find("release 4 is older than release 5"), std::string::npos)
        << replayed.err;
}

TEST_F(SigningTest, BadSigningOptionsAreBadUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"--release", "2"},
        {"--signing-key", keyFile.string(), "--release", "0"},
        {"--signing-key", keyFile.string(), "--release", "2x"},
        {"--signing-key", keyFile.string(), "--expires", "0"},
        {"--signing-key", keyFile.string(), "--expires", "-3"},
    };
    for (const auto& extra : cases) {
        SCOPED_TRACE(extra.back());
        EXPECT_EQ(publish(extra).exitCode, 2);
    }
    EXPECT_FALSE(fs::exists(tree)) << "nothing is written";
    const CommandOutput notAKey = publish({"--signing-key", publicKeyFileOf(keyFile).string()});
    EXPECT_EQ(notAKey.exitCode, 1);
    EXPECT_NE(notAKey.err.find("not an unencrypted Ed25519 private key"), std::string::npos);
    EXPECT_EQ(sync({"--public-key", "not base64"}).exitCode, 2);
    EXPECT_EQ(sync({"--public-key", publicKey.substr(1)}).exitCode, 2);
}

}  // namespace

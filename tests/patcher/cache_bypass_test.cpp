// Caches between the player and the update server: the files a server
// replaces are always asked of the server itself, game files stay
// cacheable, and a stale cached game file is healed by asking the server
// once more, without costing an attempt.

#include <gtest/gtest.h>

#include <mutex>

#include "patcher/digest/file_digest.hpp"
#include "patcher/download/file_download.hpp"
#include "patcher/release/signed_release.hpp"
#include "patcher/tree/patch_info.hpp"
#include "support/patcher_fixture.hpp"
#include "tools/release_signing.hpp"

namespace {

class CacheBypassTest : public PatcherTest {
public:
    PatcherEnvironment recordingEnvironment() {
        PatcherEnvironment environment = this->environment();
        environment.observer.notice = [this](const std::string& text) {
            const std::lock_guard lock(mutex);
            notices += text + "\n";
        };
        environment.observer.refused = [this](const std::string& reason) {
            const std::lock_guard lock(mutex);
            notices += "refused: " + reason + "\n";
        };
        return environment;
    }

    std::string allNotices() {
        const std::lock_guard lock(mutex);
        return notices;
    }

    static bool asksPastCaches(const RecordedRequest& request) {
        return request.header("cache-control") == "no-cache" &&
               request.header("pragma") == "no-cache";
    }

    std::mutex mutex;
    std::string notices;
};

// Every request of a signed run (the one with the most kinds of request),
// with a block map asked for too: which ones refuse a cached copy.
TEST_F(CacheBypassTest, FilesTheServerReplacesAreAskedPastCachesGameFilesAreNot) {
    std::string error;
    const std::string publicKey =
        generateReleaseKey(temporary.path() / "release.key", error).value_or("");
    ASSERT_FALSE(publicKey.empty()) << error;
    const auto signer = ReleaseSigner::load(temporary.path() / "release.key", error);
    ASSERT_TRUE(signer) << error;

    const std::string large = contentOfSize(200'000, 4);
    const std::vector<GameFile> files = {{"a.pbo", "alpha"}, {"large.pbo", large}};
    const std::string list = signedChecksumList(files);
    const std::string links = "#SITE\r\nhttps://kestrelmor.example.org\r\n";
    for (const GameFile& file : files) {
        server.setFile(remotePathOf(file.listedPath), file.content);
    }
    server.setFile("/dayz/checksums.txt", list);
    server.setFile("/dayz/news.txt", links);
    const std::string launcher = "the running launcher, the published one";
    writeFile(game / "Launcher.exe", launcher);
    PatchInfo info;
    info.launcherDigest = md5Hex(launcher);
    info.launcherSize = launcher.size();
    info.launcherSha256 = sha256Hex(launcher);
    info.updateServers = server.base();
    info.release = "1";
    info.checksumsSha256 = sha256Hex(list);
    info.linksSha256 = sha256Hex(links);
    const std::string patchInfo = patchInfoText(info);
    server.setFile("/dayz/latest.txt", patchInfo);
    server.setFile("/dayz/latest.txt.sig", signer->signatureFileText(patchInfo));
    // An older version of the large file: its block map is asked for (and
    // missing, so the file comes whole).
    writeFile(game / "large.pbo", contentOfSize(200'000, 5));

    PatcherEnvironment environment = recordingEnvironment();
    environment.trust.publicKey = publicKey;
    environment.trust.stateFile = temporary.path() / "data" / std::string(releaseStateFileName);
    environment.blockMapThreshold = 100'000;
    environment.runningExecutable = game / "Launcher.exe";
    Patcher patcher(environment);
    const RunRecord record = runToEnd(patcher, false);
    ASSERT_EQ(record.message, filesUpdatedMessage) << allNotices();

    const std::map<std::string, bool> pastCaches = {
        {"/dayz/latest.txt", true},
        {"/dayz/latest.txt.sig", true},
        {"/dayz/news.txt", true},
        {"/dayz/checksums.txt", true},
        {"/dayz/DZKestrelmor/a.pbo", false},
        {"/dayz/DZKestrelmor/large.pbo", false},
        {"/dayz/blockmaps/" + md5Hex(large), false},
    };
    std::set<std::string> seen;
    for (const RecordedRequest& request : server.requests()) {
        SCOPED_TRACE(request.path);
        const auto expected = pastCaches.find(request.path);
        ASSERT_NE(expected, pastCaches.end()) << "a request this test does not expect";
        EXPECT_EQ(asksPastCaches(request), expected->second)
            << "Cache-Control: '" << request.header("cache-control") << "', Pragma: '"
            << request.header("pragma") << "'";
        seen.insert(request.path);
    }
    EXPECT_EQ(seen.size(), pastCaches.size()) << "every kind of request was to be made";
}

// A cache holds an older copy of a game file and answers every request
// that allows it. The file's download is asked for again past the cache
// within its first attempt, and its later attempts keep asking the server:
// nine cut transfers after the stale copy still leave the tenth attempt.
TEST_F(CacheBypassTest, AStaleCachedGameFileIsHealedWithoutCostingAnAttempt) {
    const std::string fresh = contentOfSize(30'000, 1);
    const std::string stale = contentOfSize(30'000, 2);
    const std::string path = remotePathOf("data\\b.pbo");
    publishGame(server, {{"a.pbo", "alpha"}, {"data\\b.pbo", fresh}});
    server.setFault(path, Fault::staleCopy(stale));
    server.addFault(path, Fault::cutAfterBytes(1'000).only(maxDownloadAttempts - 1));

    Patcher patcher(recordingEnvironment());
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_EQ(record.status, UpdateStatus::Finished);
    EXPECT_EQ(record.message, filesUpdatedMessage) << allNotices();
    EXPECT_EQ(readFile(game / "data" / "b.pbo"), fresh);
    std::vector<bool> asked;
    for (const RecordedRequest& request : server.requests()) {
        if (request.path == path) {
            asked.push_back(asksPastCaches(request));
        }
    }
    std::vector<bool> expected(1 + maxDownloadAttempts, true);
    expected.front() = false;
    EXPECT_EQ(asked, expected) << "the stale copy, then every request past caches";
    EXPECT_NE(
        allNotices().find(server.url(path) + ": the download did not verify (MD5 " + md5Hex(stale) +
                          ", listed " + md5Hex(fresh) + "); asked for again past any cache"),
        std::string::npos)
        << allNotices();
}

}  // namespace

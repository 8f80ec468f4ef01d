#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "patcher/patcher.hpp"
#include "patcher/update_report.hpp"
#include "support/environment.hpp"
#include "support/small_volume.hpp"
#include "support/test_files.hpp"
#include "support/test_http_server.hpp"
#include "support/tool_fixture.hpp"
#include "tools/publish.hpp"

namespace fs = std::filesystem;

namespace {

// Every file below `folder` with its content, except those below `skipped`.
std::map<std::string, std::string> filesBelow(const fs::path& folder, const fs::path& skipped) {
    std::map<std::string, std::string> files;
    for (auto item = fs::recursive_directory_iterator(folder);
         item != fs::recursive_directory_iterator(); ++item) {
        if (item->path() == skipped) {
            item.disable_recursion_pending();
            continue;
        }
        if (item->is_regular_file()) {
            files[item->path().lexically_relative(folder).generic_string()] =
                readFile(item->path());
        }
    }
    return files;
}

// The sample game, published and served, synced into a game folder that is a
// small volume of its own; a folder beside the game shows that nothing
// outside it is written.
class SyncFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The record of adopted folders is this test's own.
        environment.set("LOCALAPPDATA", (folder.path() / "appdata").string());
        writeFiles(source, sampleGameFiles());
        writeFile(folder.path() / "launcher", "launcher bytes");
        writeFile(folder.path() / "DayZ Other" / "save.bin", "another game's file");
        server.serveFolder(tree);
        publish();
        fs::create_directories(game);
        volume = std::make_unique<SmallVolume>(game, 1u << 20);
    }

    void publish() {
        PublishRequest request;
        request.gameFolder = source;
        request.launcherFile = folder.path() / "launcher";
        request.outputTree = tree;
        request.updateServers = {url};
        const PublishResult result = publishTree(request);
        ASSERT_TRUE(result.ok) << result.error;
    }

    CommandOutput sync(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {"--game", game.string(), "--patch-server", url};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const auto command = [](std::span<const std::string> args, Console& console) {
            return syncCommand(args, console, fastSyncTimings());
        };
        return runCommand(command, arguments);
    }

    // A new version of the game: ai.pbo grows to `aiSize` bytes and the key
    // changes; both are listed after the files that stay.
    void publishNewVersion(std::size_t aiSize) {
        writeFile(source / "addons" / "ai.pbo", patternText(aiSize, 'x'));
        writeFile(source / "keys" / "kestrel key.bikey", "a new key");
        publish();
    }

    TemporaryFolder folder;
    EnvironmentOverride environment;
    fs::path source = folder.path() / "source";
    fs::path tree = folder.path() / "tree";
    fs::path game = folder.path() / "DayZ";
    TestHttpServer server;
    std::string url = server.base();
    std::unique_ptr<SmallVolume> volume;
};

// ai.pbo's new version does not fit: the sync stops before it writes
// anything, naming what is needed and what is free, and every file stays as
// it was.
TEST_F(SyncFaultTest, ADownloadThatDoesNotFitStopsBeforeAnyWrite) {
    if (!volume->mounted()) {
        GTEST_SKIP() << volume->skipReason();
    }
    const auto first = sync();
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    publishNewVersion(2'000'000);
    const auto before = filesBelow(game, {});
    const auto outside = filesBelow(folder.path(), game);
    const std::uint64_t free = fs::space(game).available;
    const std::uint64_t needed = 2'000'000 + std::string("a new key").size();
    const int requestsBefore = server.requestCount();

    const auto result = sync({"--connections", "1", "--on-report", "stop"});

    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_NE(result.out.find("There is not enough free space to update the game:\n\n1.9 MiB "
                              "needed, " +
                              sizeText(free) + " free\non the drive of the game folder.\nFree " +
                              sizeText(needed - free) + " or more and try again."),
              std::string::npos)
        << result.out;
    const std::string said = "Not enough free space in " + game.string() + ": the download needs " +
                             std::to_string(needed) + " bytes (1.9 MiB), " + std::to_string(free) +
                             " bytes (" + sizeText(free) + ") are free; nothing was written\n" +
                             std::string(localIssuesMessage) + "\n";
    // After the tree's own line: it has no links file.
    EXPECT_EQ(result.err.substr(result.err.size() - std::min(result.err.size(), said.size())),
              said);
    EXPECT_TRUE(filesBelow(game, {}) == before) << "the game folder changed";
    EXPECT_TRUE(filesBelow(folder.path(), game) == outside) << "a file outside the game changed";
    // The patch info, the links file and the checksum list only.
    EXPECT_EQ(server.requestCount() - requestsBefore, 3);
}

// Nothing can be written: every file to update is reported, nothing in the
// game or beside it changes.
TEST_F(SyncFaultTest, AReadOnlyGameFolderCostsNothing) {
    if (!volume->mounted()) {
        GTEST_SKIP() << volume->skipReason();
    }
    const auto first = sync();
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    writeFile(game / "addons" / "stray.log", "not listed");
    publishNewVersion(1'000);
    ASSERT_TRUE(volume->setReadOnly(true));
    const auto before = filesBelow(game, {});
    const auto outside = filesBelow(folder.path(), game);

    const auto result = sync({"--on-report", "stop"});

    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_NE(result.out.find("Following files could not be updated:\n\naddons\\ai.pbo (Error: "
                              "downloading unsuccessful)\nkeys\\kestrel key.bikey (Error: "
                              "downloading unsuccessful)\n\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(lastLine(result.err), lastLine(std::string(localIssuesMessage))) << result.err;
    EXPECT_TRUE(filesBelow(game, {}) == before) << "the game folder changed";
    EXPECT_TRUE(filesBelow(folder.path(), game) == outside) << "a file outside the game changed";
    EXPECT_TRUE(volume->setReadOnly(false));
}

}  // namespace

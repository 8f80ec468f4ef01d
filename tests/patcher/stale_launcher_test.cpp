// A cache holds an older copy of the published launcher: the download is
// asked for again past the cache, and the fresh launcher is started. Linux
// only: the stand-in launcher is a shell script.

#include <gtest/gtest.h>

#include <mutex>

#include "support/patcher_fixture.hpp"

namespace {

TEST_F(PatcherTest, AStaleCachedLauncherIsAskedForAgainPastCachesAndStarted) {
    const std::string published = "#!/bin/sh\nprintf started > started.txt\n";
    const std::string running = "the running, older launcher";
    const std::string launcherPath = "/dayz/DZKestrelmor/Launcher.exe";
    writeFile(game / "Launcher.exe", running);
    server.setFile(launcherPath, published);
    server.setFault(launcherPath, Fault::staleCopy(running));
    publishPatchInfo(server, md5Hex(published), server.base(), published.size());
    std::atomic<bool> ended{false};
    std::mutex mutex;
    std::string notices;
    PatcherEnvironment environment = this->environment();
    environment.runningExecutable = game / "Launcher.exe";
    environment.endProcess = [&ended] { ended = true; };
    environment.observer.notice = [&](const std::string& text) {
        const std::lock_guard lock(mutex);
        notices += text + "\n";
    };

    Patcher patcher(environment);
    runToEnd(patcher, false);

    EXPECT_TRUE(ended) << notices;
    // The started launcher writes in the test's folder: it is left to finish.
    for (int wait = 0; wait < 500 && readFile(game / "started.txt").empty(); ++wait) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(readFile(game / "started.txt"), "started");
    std::vector<std::string> cacheControl;
    for (const RecordedRequest& request : server.requests()) {
        if (request.path == launcherPath) {
            cacheControl.push_back(request.header("cache-control"));
        }
    }
    EXPECT_EQ(cacheControl, (std::vector<std::string>{"", "no-cache"}));
    EXPECT_NE(notices.find(server.url(launcherPath) + ": the download did not verify (MD5 " +
                           md5Hex(running) + ", listed " + md5Hex(published) +
                           "); asked for again past any cache"),
              std::string::npos)
        << notices;
}

}  // namespace

// kestrel, run as a process, names itself in every request it makes.

#include <gtest/gtest.h>

#include <string>

#include "settings/launcher_settings.hpp"
#include "support/program_output.hpp"
#include "support/test_http_server.hpp"

namespace {

TEST(KestrelUserAgentTest, EveryRequestNamesKestrelItsVersionAndSystem) {
    TestHttpServer server;
    TemporaryFolder folder;
    // One game file, so that a whole run asks for every kind of file.
    server.setFile("/dayz/latest.txt", "launcher_md5 = \nupdate_servers = " + server.base() + "\n");
    server.setFile("/dayz/checksums.txt", "a.pbo\t5\t2c1743a391305fbf367df8e4f069f9f9\n");
    server.setFile("/dayz/DZKestrelmor/a.pbo", "alpha");
    server.setFile("/dayz/news.txt", "#SITE\r\nhttps://kestrelmor.example.org\r\n");

    const ProgramOutput result = runProgramOutput(
        KESTREL_PROGRAM,
        {"sync", "--game", (folder / "DayZ").string(), "--patch-server", server.base()},
        folder.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;

    const std::string agent = "kestrel/" + std::string(LauncherSettings::version) + " (Linux)";
    const std::vector<RecordedRequest> requests = server.requests();
    EXPECT_GE(requests.size(), 3u);
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.header("user-agent"), agent) << request.path;
    }
    EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/a.pbo"), 1);
}

}  // namespace

// kestrel where only Linux can show it: certificate checks (the Windows
// build's TLS library checks none) and the program run as a process of its
// own (POSIX calls).

#include <gtest/gtest.h>

#include <sstream>

#include "patcher/run_log.hpp"
#include "support/environment.hpp"
#include "support/program_output.hpp"
#include "support/test_files.hpp"
#include "support/test_tls_server.hpp"
#include "support/tool_fixture.hpp"

namespace {

using namespace std::chrono_literals;

// An update server that switches the updater off: a whole run is one request.
constexpr const char* noUpdateServers = "launcher_md5 = \nupdate_servers = \n";

// Runs sync in-process against one patch server and game folder, with near-zero retry and polling
// pauses but, unlike fastSyncTimings, the default stall limit.
CommandOutput syncAgainst(const std::string& patchServer, const std::filesystem::path& game) {
    SyncTimings timings;
    timings.retryPause = 1ms;
    timings.reportPoll = 5ms;
    timings.displayInterval = 5ms;
    return runCommand([&](std::span<const std::string> args,
                          Console& console) { return syncCommand(args, console, timings); },
                      {"--game", game.string(), "--patch-server", patchServer});
}

TEST(KestrelCertificateTest, AnUntrustedServerIsNamedAndAPrivateAuthorityIsHonoured) {
    TestTlsServer server(noUpdateServers);
    TemporaryFolder folder;
    const auto game = folder / "DayZ";
    const std::string base = server.url("");
    EnvironmentOverride environment;
    // These variables can point to other trust stores; unsetting them keeps the private authority
    // untrusted until SSL_CERT_FILE is set below.
    for (const char* name : {"SSL_CERT_FILE", "CURL_CA_BUNDLE", "SSL_CERT_DIR"}) {
        environment.set(name, std::nullopt);
    }

    const auto refused = syncAgainst(base, game);
    EXPECT_EQ(refused.exitCode, 1);
    const std::string failure =
        "Could not fetch " + base + "/dayz/latest.txt: certificate not trusted";
    // rfind from position 0 checks that standard error begins with the failure text, which names
    // latest.txt as the first request.
    EXPECT_EQ(refused.err.rfind(failure, 0), 0u) << refused.err;

    // The launcher's log says the same.
    {
        // Leaving this scope destroys the patcher and the log before launcher.log is read.
        RunLog log(folder.path());
        PatcherEnvironment logged;
        // The engine is pointed at the same untrusted base, so it must log the same failure text
        // the sync printed.
        logged.patchInfoServers = {base};
        logged.gameFolder = game;
        logged.observer = runLogObserver(log);
        Patcher patcher(logged);
        startPatcher(patcher, false);
        patcher.worker.join();
    }
    EXPECT_NE(readFile(folder / "launcher.log").find(failure), std::string::npos)
        << readFile(folder / "launcher.log");

    server.writeAuthorityFile(folder / "authority.pem");
    environment.set("SSL_CERT_FILE", (folder / "authority.pem").string());
    // Once the authority is trusted, the server's body switches the updater off, so the run ends
    // after one request with updaterDisabledMessage as its last line.
    const auto trusted = syncAgainst(base, game);
    EXPECT_EQ(trusted.exitCode, 0) << trusted.out << trusted.err;
    EXPECT_EQ(lastLine(trusted.out), updaterDisabledMessage) << trusted.out;
}

ProgramOutput runKestrel(const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder) {
    // Runs the built binary as a process of its own, so the exit code and the split between
    // standard output and error are the real program's.
    return runProgramOutput(KESTREL_PROGRAM, arguments, folder);
}

TEST(KestrelProcessTest, UsageGoesToStandardErrorWithTheUsageCode) {
    TemporaryFolder folder;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        bool usageOnError;  // else on standard output
    };
    // Usage errors exit with 2 and print the usage to standard error, while --help exits with 0
    // and prints it to standard output; either way the other stream stays empty.
    const std::vector<Case> cases = {
        {"no arguments", {}, 2, true},
        {"unknown command", {"frobnicate"}, 2, true},
        {"help", {"--help"}, 0, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const ProgramOutput result = runKestrel(row.arguments, folder.path());
        EXPECT_EQ(result.exitCode, row.exitCode);
        const std::string& usage = row.usageOnError ? result.err : result.out;
        const std::string& other = row.usageOnError ? result.out : result.err;
        EXPECT_NE(usage.find("Usage: kestrel COMMAND"), std::string::npos) << usage;
        EXPECT_NE(usage.find("Exit codes"), std::string::npos) << usage;
        EXPECT_EQ(other, "");
    }
}

}  // namespace

// kestrel where only Linux can show it: certificate checks (the Windows
// build's TLS library checks none) and the program run as a process of its
// own (POSIX calls).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <sstream>

#include "patcher/run_log.hpp"
#include "support/environment.hpp"
#include "support/test_files.hpp"
#include "support/test_tls_server.hpp"
#include "support/tool_fixture.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// An update server that switches the updater off: a whole run is one request.
constexpr const char* noUpdateServers = "launcher_md5 = \nupdate_servers = \n";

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
    for (const char* name : {"SSL_CERT_FILE", "CURL_CA_BUNDLE", "SSL_CERT_DIR"}) {
        environment.set(name, std::nullopt);
    }

    const auto refused = syncAgainst(base, game);
    EXPECT_EQ(refused.exitCode, 1);
    const std::string failure =
        "Could not fetch " + base + "/dayz/latest.txt: certificate not trusted";
    EXPECT_EQ(refused.err.rfind(failure, 0), 0u) << refused.err;

    // The launcher's log says the same.
    {
        RunLog log(folder.path());
        PatcherEnvironment logged;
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
    const auto trusted = syncAgainst(base, game);
    EXPECT_EQ(trusted.exitCode, 0) << trusted.out << trusted.err;
    EXPECT_EQ(lastLine(trusted.out), updaterDisabledMessage) << trusted.out;
}

struct ProcessOutput {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ProcessOutput runKestrel(const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder) {
    std::string program = KESTREL_PROGRAM;
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv = {program.data()};
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const std::string out = (folder / "out.txt").string();
    const std::string err = (folder / "err.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ProcessOutput result;
    int status = 0;
    if (failed == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
}

TEST(KestrelProcessTest, UsageGoesToStandardErrorWithTheUsageCode) {
    TemporaryFolder folder;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        bool usageOnError;  // else on standard output
    };
    const std::vector<Case> cases = {
        {"no arguments", {}, 2, true},
        {"unknown command", {"frobnicate"}, 2, true},
        {"help", {"--help"}, 0, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const ProcessOutput result = runKestrel(row.arguments, folder.path());
        EXPECT_EQ(result.exitCode, row.exitCode);
        const std::string& usage = row.usageOnError ? result.err : result.out;
        const std::string& other = row.usageOnError ? result.out : result.err;
        EXPECT_NE(usage.find("Usage: kestrel COMMAND"), std::string::npos) << usage;
        EXPECT_NE(usage.find("Exit codes"), std::string::npos) << usage;
        EXPECT_EQ(other, "");
    }
}

}  // namespace

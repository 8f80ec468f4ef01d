// A `kestrel sync` killed in the middle of a download, in a process of its
// own, and the run after it. Linux only: the child is started and killed
// with POSIX calls.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "patcher/tree/files_in_progress.hpp"
#include "support/patcher_fixture.hpp"
#include "support/test_files.hpp"
#include "support/test_http_server.hpp"

// The child gets the test's own environment through this, passed to posix_spawn below.
extern char** environ;

using namespace std::chrono_literals;

namespace {

// The fixed seed 11 makes every call return the same bytes, so the digest and the prefix the
// partial must equal are known before the child runs; only the low byte of each draw is kept.
std::string randomContent(std::size_t size) {
    std::string content(size, '\0');
    std::minstd_rand generator(11);
    for (char& byte : content) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return content;
}

// Starts kestrel with these arguments, its output thrown away.
pid_t startKestrel(const std::vector<std::string>& arguments) {
    // posix_spawn wants non-const char pointers, so the program path and each argument are copied
    // into strings that stay alive until the spawn returns; argv[0] is the program path and the
    // list ends with nullptr.
    std::vector<char*> argv;
    std::string program = KESTREL_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output, error and input all go to /dev/null in the child, so its progress never mixes with
    // the test's output and any prompt reads end of input at once.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // -1 on a failed spawn is what the callers' ASSERT_GT(pid, 0) checks catch.
    return error == 0 ? pid : -1;
}

// Blocks until the child ends and reaps it; a child ended by a signal, as after SIGKILL, or a
// failed waitpid gives -1.
int exitCodeOf(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SyncKillTest, AKilledSyncLeavesNoHalfFileAndTheNextRunAsksOnlyForTheRest) {
    TemporaryFolder folder;
    const auto game = folder / "DayZ";
    writeFile(game / "big.pbo", "the old version");
    const std::string big = randomContent(6'000'000);
    const std::string digest = md5Hex(big);

    TestHttpServer server;
    server.setFile("/dayz/latest.txt",
                   "launcher_md5 = \nlauncher_size = 0\nupdate_servers = " + server.base() + "\n");
    server.setFile("/dayz/checksums.txt",
                   "big.pbo\t" + std::to_string(big.size()) + "\t" + digest + "\n");
    server.setFile("/dayz/DZKestrelmor/big.pbo", big);
    // The first run's transfer is slow enough to be killed halfway.
    server.setFault("/dayz/DZKestrelmor/big.pbo", Fault::trickling(64 * 1024, 20ms).only(1));
    // The partial's name is derived from the digest and size, so the test finds the killed run's
    // bytes without asking the child where they are.
    const auto partial = partialFolderOf(game) / partialFileName(digest, big.size());
    const std::vector<std::string> arguments = {
        "sync", "--game", game.string(), "--patch-server", server.base(), "--on-report", "stop"};

    const pid_t first = startKestrel(arguments);
    ASSERT_GT(first, 0) << "kestrel did not start from " << KESTREL_PROGRAM;
    // file_size sets error while the partial does not exist yet, which counts as not halfway;
    // 2,000,000 of 6,000,000 bytes leaves most of the file to come.
    const bool halfway = waitFor([&] {
        std::error_code error;
        return std::filesystem::file_size(partial, error) >= 2'000'000 && !error;
    });
    // SIGKILL cannot be caught, so the child gets no chance to tidy up; it is killed and reaped
    // before halfway is asserted, so a failed wait still leaves no child running.
    kill(first, SIGKILL);
    exitCodeOf(first);
    ASSERT_TRUE(halfway) << "the download never reached 2,000,000 bytes";

    EXPECT_EQ(readFile(game / "big.pbo"), "the old version") << "the game file was written into";
    const std::uint64_t kept = std::filesystem::file_size(partial);
    ASSERT_LT(kept, big.size());
    EXPECT_TRUE(readFile(partial) == big.substr(0, kept)) << "the partial is not the file's start";

    // Taken before the second run so that only its body bytes are counted below.
    const std::uint64_t sentBefore = server.bodyBytesSent();
    const pid_t second = startKestrel(arguments);
    ASSERT_GT(second, 0);
    EXPECT_EQ(exitCodeOf(second), 0) << "the second run did not finish";

    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.back().path, "/dayz/DZKestrelmor/big.pbo");
    // The resumed request starts at the partial's length: with kept = 2,100,000 the header must be
    // "bytes=2100000-".
    EXPECT_EQ(requests.back().header("range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_TRUE(readFile(game / "big.pbo") == big) << "big.pbo is not the published one";
    EXPECT_FALSE(std::filesystem::exists(partialFolderOf(game)));
    const std::uint64_t missing = big.size() - kept;
    const std::uint64_t sent = server.bodyBytesSent() - sentBefore;
    // 1,000 bytes of slack over the missing part: kept = 2,100,000 leaves 3,900,000 missing, so at
    // most 3,901,000 body bytes may be sent.
    EXPECT_LE(sent, missing + 1'000) << "the second run fetched more than the missing bytes";
}

}  // namespace

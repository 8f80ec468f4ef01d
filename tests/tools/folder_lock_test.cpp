// Two programs updating one game folder: `kestrel sync` as processes of
// their own and the launcher's engine (a Patcher in this process). The first
// is held in its download by a stalled transfer while the second starts,
// right after the first fetched the checksum list (during its check of a
// large good file) or once its download began. The second waits and then
// finds everything up to date, or with --no-wait stops at once; a first
// killed with SIGKILL lets the second do the work. Linux only: the
// processes are started and killed with POSIX calls.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "patcher/tree/files_in_progress.hpp"
#include "support/environment.hpp"
#include "support/patcher_fixture.hpp"
#include "support/test_files.hpp"
#include "support/test_http_server.hpp"

extern char** environ;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A kestrel process whose standard output and error go to files.
struct KestrelProcess {
    pid_t pid = -1;
    fs::path out;
    fs::path err;

    int exitCode() {
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid) {
            return -1;
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~KestrelProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            exitCode();
        }
    }
};

std::unique_ptr<KestrelProcess> startKestrel(const std::vector<std::string>& arguments,
                                             const fs::path& outputs) {
    auto process = std::make_unique<KestrelProcess>();
    process->out = outputs.string() + ".out";
    process->err = outputs.string() + ".err";
    std::string program = KESTREL_PROGRAM;
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, process->out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, process->err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error =
        posix_spawn(&process->pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        process->pid = -1;
    }
    return process;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

enum class Program { Sync, Engine };
enum class Moment { Check, Download };
enum class Second { Waits, NoWait, WaitsForAKilledFirst };

struct Case {
    const char* name;
    Program first;
    Program second;
    Moment moment;
    Second behaviour;
};

// One program of a case, running: a kestrel process or a Patcher run on
// its worker thread.
class Updater {
public:
    Updater(Program program, PatcherEnvironment environment, std::vector<std::string> arguments,
            const fs::path& outputs)
        : program_(program) {
        if (program_ == Program::Sync) {
            process_ = startKestrel(arguments, outputs);
            return;
        }
        environment.observer.folderBusy = [this](const fs::path&, BusyFolder) { busy_ = true; };
        patcher_ = std::make_unique<Patcher>(std::move(environment));
        startPatcher(*patcher_, false);
    }

    bool started() const { return program_ == Program::Engine || process_->pid > 0; }

    // Until it shows that it waits for the other program.
    bool waitsForTheOther() {
        if (program_ == Program::Sync) {
            return waitFor([&] { return contains(readFile(process_->err), "Waiting: "); });
        }
        return waitFor([&] {
            return busy_.load() && patcher_->statusMessage.get() == waitingForFolderMessage;
        });
    }

    void killHard() { kill(process_->pid, SIGKILL); }

    struct Outcome {
        bool finished = false;  // exit 0, or a Finished status
        std::string message;    // the engine's last message, or what the sync printed
    };
    Outcome end() {
        Outcome outcome;
        if (program_ == Program::Sync) {
            outcome.finished = process_->exitCode() == 0;
            outcome.message = readFile(process_->out) + readFile(process_->err);
            return outcome;
        }
        patcher_->worker.join();
        outcome.finished = patcher_->status.load() == UpdateStatus::Finished;
        outcome.message = patcher_->statusMessage.get();
        return outcome;
    }

private:
    Program program_;
    std::unique_ptr<KestrelProcess> process_;
    std::unique_ptr<Patcher> patcher_;
    std::atomic<bool> busy_{false};
};

// The syncs keep their records in a data folder of the test's own.
class TwoUpdatersTest : public PatcherTest {
protected:
    void SetUp() override {
        PatcherTest::SetUp();
        environment_.set("LOCALAPPDATA", (temporary / "appdata").string());
    }

private:
    EnvironmentOverride environment_;
};

TEST_F(TwoUpdatersTest, TheSecondComesSecond) {
    const Case cases[] = {
        {"two syncs, the second during the check", Program::Sync, Program::Sync, Moment::Check,
         Second::Waits},
        {"two syncs, the second during the download", Program::Sync, Program::Sync,
         Moment::Download, Second::Waits},
        {"two syncs, the second with --no-wait", Program::Sync, Program::Sync, Moment::Download,
         Second::NoWait},
        {"the launcher's run, then a sync during the check", Program::Engine, Program::Sync,
         Moment::Check, Second::Waits},
        {"the launcher's run, then a sync during the download", Program::Engine, Program::Sync,
         Moment::Download, Second::Waits},
        {"a sync, then the launcher's run during the check", Program::Sync, Program::Engine,
         Moment::Check, Second::Waits},
        {"a sync, then the launcher's run during the download", Program::Sync, Program::Engine,
         Moment::Download, Second::Waits},
        {"a sync killed with SIGKILL while a sync waits", Program::Sync, Program::Sync,
         Moment::Download, Second::WaitsForAKilledFirst},
        {"a sync killed with SIGKILL while the launcher's run waits", Program::Sync,
         Program::Engine, Moment::Download, Second::WaitsForAKilledFirst},
    };
    // A large good file, hashed by the check; a new file, whose first
    // transfer stalls long enough for the second program to start.
    const GameFile good{"addons\\good.pbo", contentOfSize(24 << 20, 3)};
    const GameFile fresh{"addons\\new.pbo", contentOfSize(600'000, 4)};
    publishGame(server, {good, fresh});
    const fs::path goodPath = game / "addons" / "good.pbo";
    const fs::path freshPath = game / "addons" / "new.pbo";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(game);
        writeFile(goodPath, good.content);
        writeFile(game / "unlisted.txt", "deleted by the first");
        const std::size_t earlier = server.requests().size();
        // This case's requests, in the order they came.
        const auto requestsOfCase = [&] {
            std::vector<RecordedRequest> requests = server.requests();
            requests.erase(requests.begin(),
                           requests.begin() + static_cast<std::ptrdiff_t>(earlier));
            return requests;
        };
        server.setFault(remotePathOf(fresh.listedPath), Fault::stalling(3s).only(1));

        PatcherEnvironment engine = environment();
        engine.transfer.stallLimit = 10s;
        engine.checkThreads = 1;
        engine.folderLockPoll = 20ms;
        // The folder's unlisted file goes without the first-run question.
        std::vector<std::string> sync = {"sync",           "--game",      game.string(),
                                         "--patch-server", server.base(), "--on-report",
                                         "stop",           "--adopt"};
        std::vector<std::string> secondSync = sync;
        if (c.behaviour == Second::NoWait) {
            secondSync.push_back("--no-wait");
        }

        Updater first(c.first, engine, sync, temporary / "first");
        ASSERT_TRUE(first.started()) << "kestrel did not start from " << KESTREL_PROGRAM;
        const std::string trigger =
            c.moment == Moment::Check ? "/dayz/checksums.txt" : remotePathOf(fresh.listedPath);
        ASSERT_TRUE(waitFor([&] {
            const auto requests = requestsOfCase();
            return std::any_of(requests.begin(), requests.end(),
                               [&](const RecordedRequest& r) { return r.path == trigger; });
        })) << "the first never asked for "
            << trigger;

        Updater second(c.second, engine, secondSync, temporary / "second");
        ASSERT_TRUE(second.started());
        if (c.behaviour == Second::NoWait) {
            const Updater::Outcome stopped = second.end();
            EXPECT_FALSE(stopped.finished);
            EXPECT_TRUE(contains(stopped.message, folderBusyMessage)) << stopped.message;
            EXPECT_TRUE(contains(stopped.message, "not waiting (--no-wait)")) << stopped.message;
        } else {
            EXPECT_TRUE(second.waitsForTheOther()) << "the second never said it waits";
        }
        if (c.behaviour == Second::WaitsForAKilledFirst) {
            first.killHard();
            first.end();
        } else {
            const Updater::Outcome outcome = first.end();
            EXPECT_TRUE(outcome.finished) << outcome.message;
            EXPECT_TRUE(contains(outcome.message, filesUpdatedMessage)) << outcome.message;
        }
        if (c.behaviour != Second::NoWait) {
            const Updater::Outcome outcome = second.end();
            EXPECT_TRUE(outcome.finished) << outcome.message;
            // Whoever downloaded the new file, the second found the folder
            // whole or made it so.
            const std::string_view expected = c.behaviour == Second::WaitsForAKilledFirst
                                                  ? filesUpdatedMessage
                                                  : filesUpToDateMessage;
            EXPECT_TRUE(contains(outcome.message, expected)) << outcome.message;
        }

        EXPECT_TRUE(readFile(goodPath) == good.content) << "the good file was changed";
        EXPECT_TRUE(readFile(freshPath) == fresh.content) << "the new file is not the published";
        EXPECT_FALSE(fs::exists(game / "unlisted.txt"));
        EXPECT_FALSE(fs::exists(partialFolderOf(game))) << "a partial was left";
        EXPECT_TRUE(fs::is_regular_file(folderLockPathOf(game)));
        const auto requests = requestsOfCase();
        const auto freshFetches =
            std::count_if(requests.begin(), requests.end(), [&](const RecordedRequest& r) {
                return r.path == remotePathOf(fresh.listedPath) && r.method == "GET";
            });
        EXPECT_EQ(freshFetches, c.behaviour == Second::WaitsForAKilledFirst ? 2 : 1)
            << "the new file was fetched by both, or by neither";
    }
}

}  // namespace

// The cause line from the engine's observer to the window model: each class
// of failure a player meets, told as the engine tells it, read back from
// the model after the controller's tick.

#include "play/run_cause.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "play/controller.hpp"
#include "support/test_files.hpp"
#include "ui/model/layout.hpp"

namespace {

// A report of one failed transfer; only the address, result and cause are filled in.
TransferReport failedTransfer(std::string url, DownloadResult result, std::string cause) {
    TransferReport report;
    report.url = std::move(url);
    report.result = result;
    report.cause = std::move(cause);
    return report;
}

// The nickname is declared before the model so it is built first, since the model is built from
// its text; its empty path means no data folder is used.
struct Window {
    Nickname nickname{std::filesystem::path{}};
    WindowModel model{computeLayout(960, 540), WindowTexts{"DayZ Kestrelmor", "About\n"},
                      nickname.text()};
};

// Ticks a controller over `patcher` that reads `cause`, and gives back the
// model's cause line.
std::string causeLineAfterTick(Patcher& patcher, const RunCause& cause) {
    Window window;
    ControllerServices services;
    // A fixed clock keeps the tick independent of real time.
    services.now = [] { return std::int64_t{1'000'000}; };
    // Captures cause by reference, so cause must outlive the controller, as it does within this
    // function.
    services.runCause = [&cause] { return cause.line(); };
    Controller controller(window.model, patcher, window.nickname, services,
                          DefaultLinks{"https://site.example/", "https://discord.example/"});
    // One tick lets the model's cause line reflect the patcher's status and the run cause.
    controllerTick(controller);
    return window.model.causeLine;
}

// A failed transfer shows as its address, a colon and its cause, and of several failures the last
// one wins. A refused release outranks later failures and is shown after "Refused: ". A given-up
// game file shows its cause text as given. Finished and running statuses show no line, and
// runStarted clears what came before.
TEST(CauseLine, EachFailureClassShowsItsAddressAndCause) {
    const std::string latest = "https://updates.example/dayz/latest.txt";
    const std::string longCause(300, 'x');
    const struct {
        const char* name;
        std::function<void(const RunObserver&)> events;
        UpdateStatus status;
        std::string expected;
    } cases[] = {
        {"untrusted certificate",
         [&](const RunObserver& o) {
             o.transferFinished(failedTransfer(latest, DownloadResult::NoAnswer,
                                               "certificate not trusted: self-signed certificate"));
         },
         UpdateStatus::Failed, latest + ": certificate not trusted: self-signed certificate"},
        {"server down",
         [&](const RunObserver& o) {
             o.transferFinished(failedTransfer("http://a.example/dayz/latest.txt",
                                               DownloadResult::NoAnswer, "timed out"));
             o.transferFinished(
                 failedTransfer(latest, DownloadResult::NoAnswer, "connection refused"));
         },
         UpdateStatus::Failed, latest + ": connection refused"},
        {"refused release, over the failures after it",
         [&](const RunObserver& o) {
             o.refused(latest + ": release 7 expired on 2026-12-01");
             o.transferFinished(
                 failedTransfer(latest, DownloadResult::NoAnswer, "connection refused"));
         },
         UpdateStatus::Failed, "Refused: " + latest + ": release 7 expired on 2026-12-01"},
        {"a game file given up",
         [&](const RunObserver& o) {
             o.fileFailed("addons/a.pbo",
                          "https://updates.example/dayz/addons/a.pbo: HTTP 404 Not Found");
         },
         UpdateStatus::DownloadIssues,
         "https://updates.example/dayz/addons/a.pbo: HTTP 404 Not Found"},
        {"a long cause is cut",
         [&](const RunObserver& o) {
             // The cause keeps the limit minus 3 for "...", minus the address, minus 2 for ": ",
             // so the whole line is exactly causeLineMaxCharacters long.
             o.transferFinished(failedTransfer(latest, DownloadResult::TransferFailed, longCause));
         },
         UpdateStatus::ChecksumListFailed,
         latest + ": " + longCause.substr(0, causeLineMaxCharacters - 3 - latest.size() - 2) +
             "..."},
        {"a finished run shows none, whatever failed on the way",
         [&](const RunObserver& o) {
             o.transferFinished(
                 failedTransfer(latest, DownloadResult::NoAnswer, "connection refused"));
         },
         UpdateStatus::Finished, ""},
        {"a run still going shows none",
         [&](const RunObserver& o) {
             o.transferFinished(
                 failedTransfer(latest, DownloadResult::NoAnswer, "connection refused"));
         },
         UpdateStatus::DownloadingFiles, ""},
        {"a new run forgets the last one's cause",
         [&](const RunObserver& o) {
             o.refused(latest + ": the signature does not match");
             o.runStarted(false);
         },
         UpdateStatus::Failed, ""},
    };
    for (const auto& c : cases) {
        RunCause cause;
        bool logged = false;
        RunObserver log;
        // The wrapped observer records only refused calls, so logged is expected true exactly for
        // the cases that call refused.
        log.refused = [&logged](const std::string&) { logged = true; };
        // The returned observer feeds both the cause and the log it wraps.
        const RunObserver observer = cause.watching(log);
        c.events(observer);
        Patcher patcher;
        // A default Patcher whose status, set by hand, stands for the run's outcome.
        patcher.status.store(c.status);
        EXPECT_EQ(causeLineAfterTick(patcher, cause), c.expected) << c.name;
        EXPECT_EQ(logged,
                  c.expected.starts_with("Refused") || std::string(c.name).starts_with("a new run"))
            << c.name << ": the observer it wraps still hears everything";
    }
}

TEST(CauseLine, ARealRunAgainstAClosedPortNamesTheAddress) {
    TemporaryFolder folder;
    RunCause cause;
    PatcherEnvironment environment;
    // Port 1 of the loopback: nothing listens, the connection is refused.
    environment.patchInfoServers = {"http://127.0.0.1:1"};
    environment.gameFolder = folder.path();
    // An empty observer to wrap, since only the cause is wanted here.
    environment.observer = cause.watching({});
    Patcher patcher(environment);
    startPatcher(patcher, false);
    // Wait for the run to end before reading its status message and cause.
    patcher.worker.join();
    ASSERT_EQ(patcher.statusMessage.get(), noInternetMessage) << "the message stays as it is";
    // The line names the address the patcher built from the server with a file path appended, and
    // the refusal the connection reported.
    EXPECT_EQ(causeLineAfterTick(patcher, cause),
              "http://127.0.0.1:1/dayz/latest.txt: connection refused");
}

}  // namespace

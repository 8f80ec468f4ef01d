/*
 * Checks how composeReport lays out failed checksum entries, and how reportAndAsk and answerReport
 * hand a report from a worker thread to a deciding thread through the Patcher's reportText,
 * waitingForDecision, continueAnyway and restartPending fields. In the handshake tests,
 * reportAndAsk runs on a std::async thread. The test thread polls waitingForDecision, then
 * answers, clears the flag or sets restartPending, and reads the worker's returned decision.
 */
#include "patcher/update_report.hpp"

#include <gtest/gtest.h>

#include <future>

#include "support/patcher_fixture.hpp"

namespace {

// Fills only path, failed and errorText, so the layout depends on nothing else in the entry.
ChecksumEntry entry(std::string path, bool failed, const char* reason = "") {
    ChecksumEntry result;
    result.path = std::move(path);
    result.failed = failed;
    result.errorText = reason;
    return result;
}

TEST(UpdateReport, NamesAtMostThreeFailedEntriesInListOrder) {
    const std::string heading(notUpdatedHeading);
    struct Case {
        const char* name;
        std::vector<ChecksumEntry> entries;
        std::string expected;
    };
    // The expected strings show the layout: the heading, then three newline-led slots that are
    // blank when fewer than three entries failed, then "\n\n... and N more." only past three. For
    // example, 1012 failures name three entries and report 1009 more, with no thousands separator.
    // A byte 0xE9 that is not valid UTF-8 comes out as the replacement character EF BF BD.
    const std::vector<Case> cases = {
        {"none", {entry("a", false)}, heading + "\n\n\n"},
        {"one",
         {entry("ok", false), entry("data\\a.pbo", true, "verification failed")},
         heading + "\ndata\\a.pbo (Error: verification failed)\n\n"},
        {"three",
         {entry("a", true, "downloading unsuccessful"), entry("b", false),
          entry("c", true, "failed to open for verification"),
          entry("d", true, "verification failed")},
         heading + "\na (Error: downloading unsuccessful)\nc (Error: failed to open for "
                   "verification)\nd (Error: verification failed)"},
        {"four",
         {entry("a", true, "r1"), entry("b", true, "r2"), entry("c", true, "r3"),
          entry("d", true, "r4")},
         heading + "\na (Error: r1)\nb (Error: r2)\nc (Error: r3)\n\n... and 1 more."},
        {"over a thousand, counted without separators",
         std::vector<ChecksumEntry>(1012, entry("x", true, "r")),
         heading + "\nx (Error: r)\nx (Error: r)\nx (Error: r)\n\n... and 1009 more."},
        {"bytes that are not UTF-8 shown replaced",
         {entry("caf\xe9.pbo", true, "r")},
         heading + "\ncaf\xef\xbf\xbd.pbo (Error: r)\n\n"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(composeReport(testCase.entries, notUpdatedHeading), testCase.expected)
            << testCase.name;
    }
}

class ReportHandshake : public ::testing::Test {
protected:
    ReportHandshake() : patcher(environment()) {}
    // Static so it can run in the member initializer before patcher is built; only reportPoll
    // differs from the defaults.
    static PatcherEnvironment environment() {
        PatcherEnvironment environment;
        environment.reportPoll = 1ms;
        return environment;
    }
    // The acquire load pairs with the worker's release, so reportText written before the flag is
    // visible here.
    void waitForReport() {
        while (!patcher.waitingForDecision.load(std::memory_order_acquire)) {
            std::this_thread::sleep_for(1ms);
        }
    }
    Patcher patcher;
    const std::vector<ChecksumEntry> entries{entry("a.pbo", true, "failed to open for checking")};
};

TEST_F(ReportHandshake, WaitsForTheAnswerAndReturnsIt) {
    auto first = std::async(std::launch::async,
                            [&] { return reportAndAsk(patcher, entries, notCheckedHeading); });
    waitForReport();
    EXPECT_EQ(patcher.reportText.get(), composeReport(entries, notCheckedHeading))
        << "the text is published before the flag is raised";
    // A 20 ms timeout shows the worker stays blocked while no answer has been given.
    EXPECT_EQ(first.wait_for(20ms), std::future_status::timeout)
        << "no answer yet, so the worker keeps waiting";
    answerReport(patcher, true);
    EXPECT_TRUE(first.get()) << "Continue anyways";

    // A later report starts from "not continue": "Try again" only clears the flag.
    auto second = std::async(std::launch::async,
                             [&] { return reportAndAsk(patcher, entries, notUpdatedHeading); });
    waitForReport();
    EXPECT_FALSE(patcher.continueAnyway.load()) << "raising a report clears the old answer";
    // The flag is lowered without answerReport, so the worker returns the continueAnyway value
    // that raising the report had reset to false.
    patcher.waitingForDecision.store(false, std::memory_order_release);
    EXPECT_FALSE(second.get());
}

TEST_F(ReportHandshake, AnswersItselfOnceTheRunIsBeingRestarted) {
    auto raised = std::async(std::launch::async,
                             [&] { return reportAndAsk(patcher, entries, notCheckedHeading); });
    waitForReport();
    // With restartPending set, the waiting worker gives up, returns false and lowers its own flag.
    patcher.restartPending.store(true, std::memory_order_release);
    EXPECT_FALSE(raised.get());
    EXPECT_FALSE(patcher.waitingForDecision.load()) << "no report left up for the new run";

    // A marker value reveals any publish: restartPending is still set, so this second call must
    // return at once without touching the text.
    patcher.reportText.set("untouched");
    EXPECT_FALSE(reportAndAsk(patcher, entries, notCheckedHeading));
    EXPECT_EQ(patcher.reportText.get(), "untouched") << "nothing is raised while restarting";
}

}  // namespace

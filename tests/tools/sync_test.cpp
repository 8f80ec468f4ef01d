/*
 * Runs the sync command in-process against a sample game that SetUp publishes into a tree served
 * by a local test HTTP server, then checks exit codes, which stream each message lands on, what
 * the game folder holds and which requests the server recorded. Each test calls the fixture's
 * sync() or runCommand with its own arguments, input and terminal flag, and runCommand hands back
 * the captured output, error and exit code. Most tests walk a table of cases and reset the game
 * folder or the server's faults at the start of each row, so no row depends on the one before.
 * Every run gets the timings from fastSyncTimings, one test shortening firstByteLimit further.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <sstream>

#include "patcher/check/adopted_folders.hpp"
#include "patcher/patcher.hpp"
#include "support/environment.hpp"
#include "support/failure_cases.hpp"
#include "support/test_files.hpp"
#include "support/test_http_server.hpp"
#include "support/tool_fixture.hpp"
#include "tools/publish.hpp"

namespace fs = std::filesystem;

namespace {

// A published sample game served from its tree by the test server, which
// records what the sync asks for.
class SyncTest : public ::testing::Test {
protected:
    // Publishes the source game and launcher into tree with this server's URL as the only update
    // server, so the patch info the sync reads points back at the same server; a failed publish
    // stops the test here.
    void SetUp() override {
        // The record of adopted folders is this test's own.
        environment.set("LOCALAPPDATA", (folder.path() / "appdata").string());
        writeFiles(folder.path() / "source", sampleGameFiles());
        writeFile(folder.path() / "launcher", "launcher bytes");
        server.serveFolder(tree);
        PublishRequest publish;
        publish.gameFolder = folder.path() / "source";
        publish.launcherFile = folder.path() / "launcher";
        publish.outputTree = tree;
        publish.updateServers = {url};
        const PublishResult result = publishTree(publish);
        ASSERT_TRUE(result.ok) << result.error;
    }

    // Arguments start with --game and --patch-server, and extra is appended after them; input and
    // inputIsTerminal go to runCommand so that a prompt reads from input.
    CommandOutput sync(std::vector<std::string> extra = {}, const std::string& input = "",
                       bool inputIsTerminal = false) {
        std::vector<std::string> arguments = {"--game", game.string(), "--patch-server", url};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const auto command = [](std::span<const std::string> args, Console& console) {
            return syncCommand(args, console, fastSyncTimings());
        };
        return runCommand(command, arguments, input, inputIsTerminal);
    }

    // Only the listed sample files are compared; files that should be gone are checked by each
    // test itself.
    void expectGameMatchesSource() {
        for (const auto& [relative, content] : sampleGameFiles()) {
            EXPECT_EQ(readFile(game / relative), content) << relative;
        }
    }

    // Members are initialised in declaration order: folder comes first because tree and game are
    // built from its path, and server comes before url because url reads server.base().
    TemporaryFolder folder;
    EnvironmentOverride environment;
    fs::path tree = folder.path() / "tree";
    fs::path game = folder.path() / "DayZ Server";
    TestHttpServer server;
    std::string url = server.base();
};

TEST_F(SyncTest, FreshFolderIsFilledThenFoundUpToDate) {
    const auto first = sync();
    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_EQ(lastLine(first.out), filesUpdatedMessage) << first.out;
    expectGameMatchesSource();

    // --full-check on a complete folder must change nothing and end with the up-to-date message.
    const auto second = sync({"--full-check"});
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_EQ(lastLine(second.out), filesUpToDateMessage) << second.out;

    // Local changes are undone: a stray file goes, a damaged one is fetched again.
    writeFile(game / "addons" / "stray.log", "not listed");
    writeFile(game / "addons" / "ai.pbo", "damaged");
    const auto third = sync();
    EXPECT_EQ(third.exitCode, 0) << third.out << third.err;
    EXPECT_EQ(lastLine(third.out), filesUpdatedMessage) << third.out;
    // The unlisted file is deleted without --adopt here, because the first run completed in this
    // folder.
    EXPECT_FALSE(fs::exists(game / "addons" / "stray.log"));
    expectGameMatchesSource();
}

// A folder no run has completed in, holding Steam's files beside the game:
// the sync deletes them only with --adopt, or once a run (the launcher's
// too) has completed there.
TEST_F(SyncTest, UnlistedFilesOfANewFolderGoOnlyWithAdopt) {
    // The three files hold 17 + 2000 + 6 = 2023 bytes, the count in the refusal below and "2.0
    // KiB" on output; DayZ_x64.exe is written beside them but is in the checksum list, so it is
    // not counted.
    const FileSet steamFiles = {{"!Workshop/@SomeMod/mod.cpp", "class CfgMods {};"},
                                {"dta/core.pbo", std::string(2000, 'c')},
                                {"steam_appid.txt", "221100"}};
    // The adopted-folder record sits under the appdata folder that SetUp set as LOCALAPPDATA.
    const fs::path record = folder.path() / "appdata" / "DayZ" / adoptedFoldersName;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool adoptedBefore;
        int exitCode;
        std::string said;  // on standard output
    };
    const std::vector<Case> cases = {
        {"no --adopt", {"--on-report", "continue"}, false, 1, "Stopping: the folder is not"},
        {"--adopt", {"--adopt"}, false, 0, "Deleting them (--adopt)."},
        {"adopted by an earlier run", {}, true, 0, std::string(filesUpdatedMessage)},
    };
    // Each row removes the game folder and the record first, so one row's adoption never carries
    // into the next.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove_all(game);
        fs::remove(record);
        writeFiles(game, steamFiles);
        writeFile(game / "DayZ_x64.exe", "Steam's build");
        if (row.adoptedBefore) {
            ASSERT_TRUE(recordAdoptedFolder(record, game));
        }
        const auto result = sync(row.options);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.out << result.err;
        EXPECT_NE(result.out.find(row.said), std::string::npos) << result.out;
        // A run that succeeds deletes the unlisted files and records the folder as adopted.
        if (row.exitCode == 0) {
            expectGameMatchesSource();
            for (const auto& [relative, content] : steamFiles) {
                EXPECT_FALSE(fs::exists(game / relative)) << relative;
            }
            EXPECT_TRUE(isAdoptedFolder(record, game));
            continue;
        }
        // A refused run deletes nothing and fetches nothing: the addons folder is never created
        // and the folder stays unrecorded.
        EXPECT_EQ(
            lastLine(result.err),
            "Nothing was deleted: the game folder holds 3 files (2023 bytes) that the checksum "
            "list does not name, and no run has completed there yet. --adopt agrees to "
            "delete them.")
            << result.err;
        EXPECT_NE(result.out.find("This folder holds 3 files (2.0 KiB)"), std::string::npos)
            << result.out;
        for (const auto& [relative, content] : steamFiles) {
            EXPECT_EQ(readFile(game / relative), content) << relative;
        }
        EXPECT_EQ(readFile(game / "DayZ_x64.exe"), "Steam's build");
        EXPECT_FALSE(fs::exists(game / "addons"));
        EXPECT_FALSE(isAdoptedFolder(record, game));
    }
}

// Every row exits 1, because the missing file cannot be downloaded whatever the answer; the rows
// differ only in how the answer is reached.
TEST_F(SyncTest, ReportIsShownAndAnswered) {
    // The server lost one file: its download fails and the run reports it.
    fs::remove(tree / "dayz" / "DZKestrelmor" / "addons" / "ai.pbo");
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string input;
        bool inputIsTerminal;
        const char* expectedAnswer;
    };
    // "c\n" as input without a terminal is not read: with no terminal the run stops. At the prompt
    // "what" is not an answer, so the question is asked again before "c" continues.
    const std::vector<Case> cases = {
        {"flag continue",
         {"--on-report", "continue"},
         "",
         false,
         "Continuing (--on-report continue)."},
        {"flag stop", {"--on-report", "stop"}, "", false, "Stopping (--on-report stop)."},
        {"ask without a terminal", {}, "c\n", false, "Stopping: no terminal to ask"},
        {"ask at the prompt",
         {"--on-report=ask"},
         "what\nc\n",
         true,
         "Continue anyway? [c]ontinue / [s]top: what\nContinue anyway? [c]ontinue / [s]top: c\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The game folder is removed so every row needs ai.pbo and hits the lost file.
        fs::remove_all(game);
        const auto result = sync(row.options, row.input, row.inputIsTerminal);
        EXPECT_EQ(result.exitCode, 1) << result.out;
        EXPECT_NE(result.out.find(
                      "Following files could not be updated:\n\naddons\\ai.pbo (Error: downloading "
                      "unsuccessful)"),
                  std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find(row.expectedAnswer), std::string::npos)
            << "expected \"" << row.expectedAnswer << "\" in:\n"
            << result.out;
        EXPECT_EQ(lastLine(result.err), lastLine(std::string(downloadIssuesMessage))) << result.err;
    }
}

TEST_F(SyncTest, AnswerToUncheckedFilesDecidesTheRun) {
    // An entry whose path leaves the game folder is never checked: the run
    // reports it and asks before it downloads anything.
    std::ofstream(tree / "dayz" / "checksums.txt", std::ios::app)
        << "..\\outside.txt\t4\t0123456789abcdef0123456789abcdef\n";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string input;
        bool inputIsTerminal;
        int exitCode;
        std::string_view finalMessage;
    };
    // End of input at the prompt stops the run, the same as answering stop.
    const std::vector<Case> cases = {
        {"flag continue", {"--on-report", "continue"}, "", false, 0, filesUpdatedMessage},
        {"flag stop", {"--on-report", "stop"}, "", false, 1, filesNotCheckedMessage},
        {"continue at the prompt", {}, "c\n", true, 0, filesUpdatedMessage},
        {"stop at the prompt", {}, "stop\n", true, 1, filesNotCheckedMessage},
        {"end of input at the prompt", {}, "", true, 1, filesNotCheckedMessage},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove_all(game);
        const auto result = sync(row.options, row.input, row.inputIsTerminal);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.out;
        EXPECT_NE(
            result.out.find(
                "Following files could not be checked:\n\n..\\outside.txt (Error: unsafe path)"),
            std::string::npos)
            << result.out;
        // A failed run's message goes to standard error.
        const std::string& finalStream = row.exitCode == 0 ? result.out : result.err;
        EXPECT_EQ(lastLine(finalStream), lastLine(std::string(row.finalMessage)))
            << result.out << result.err;
        // ai.pbo exists only in rows that continued, showing nothing was downloaded before the
        // answer.
        EXPECT_EQ(fs::exists(game / "addons" / "ai.pbo"), row.exitCode == 0)
            << "files are downloaded only after a choice to continue";
    }
    // The entry's path climbs out of the game folder; nothing may be written at the place it
    // names.
    EXPECT_FALSE(fs::exists(folder.path() / "outside.txt"));
}

// Files fetched from the game's file tree, as opposed to lists and texts.
int gameFileRequests(const TestHttpServer& server) {
    int count = 0;
    for (const std::string& path : server.requestedPaths()) {
        count += path.starts_with("/dayz/DZKestrelmor/") ? 1 : 0;
    }
    return count;
}

// Every line, the last too, ends in '\n', so joined({line}).size() is line.size() + 1.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + '\n';
    }
    return text;
}

// A checksum list that cannot be read whole costs no good file: it is
// refused before anything is deleted. One that only looks different (a
// byte-order mark, capitals, gzip the client did not ask for) reads as the
// list it is.
TEST_F(SyncTest, ChecksumListIsTrustedWholeOrNotAtAll) {
    // Every row starts from a complete game, so any game-file request would be a good file fetched
    // again, and a refused list must fetch and delete nothing.
    const std::string listPath = "/dayz/checksums.txt";
    const std::vector<std::string> lines = linesOf(readFile(tree / "dayz" / "checksums.txt"));
    ASSERT_EQ(lines.size(), sampleGameFiles().size());
    ASSERT_TRUE(lines[0].starts_with("DayZ_x64.exe\t")) << lines[0];
    const auto withLine = [&](std::size_t index, std::string line) {
        std::vector<std::string> changed = lines;
        changed[index] = std::move(line);
        return joined(changed);
    };
    // Lines are path, size and digest separated by tabs: the digest begins after the last tab and
    // the size after the first.
    const auto digestStart = [](const std::string& line) { return line.rfind('\t') + 1; };
    const auto sizeStart = [](const std::string& line) { return line.find('\t') + 1; };
    // Only the digest part of each line is upper-cased; paths and sizes stay as published.
    std::vector<std::string> capitals = lines;
    for (std::string& line : capitals) {
        for (std::size_t at = digestStart(line); at < line.size(); ++at) {
            line[at] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[at])));
        }
    }
    Fault gzipUnasked;
    gzipUnasked.gzipUnasked = true;

    struct Case {
        const char* name;
        std::string list;
        std::optional<Fault> fault;
        bool refused;
    };
    // The length is the whole first line with its newline plus the second line less its last 10
    // characters, so the cut falls inside the second line's digest and that line has no newline.
    const std::string cutInTheDigest =
        joined(lines).substr(0, joined({lines[0]}).size() + lines[1].size() - 10);
    const std::vector<Case> cases = {
        {"cut mid-line", cutInTheDigest, std::nullopt, true},
        {"cut in a path", joined({lines[0]}) + lines[1].substr(0, 5), std::nullopt, true},
        {"a line without its digest", withLine(0, lines[0].substr(0, digestStart(lines[0]) - 1)),
         std::nullopt, true},
        {"a size that is not a number",
         withLine(2, lines[2].substr(0, sizeStart(lines[2])) + "big" +
                         lines[2].substr(digestStart(lines[2]) - 1)),
         std::nullopt, true},
        {"a digest that is not hexadecimal",
         withLine(3, lines[3].substr(0, lines[3].size() - 1) + "z"), std::nullopt, true},
        {"a byte-order mark at the start", "\xEF\xBB\xBF" + joined(lines), std::nullopt, false},
        {"upper-case digests", joined(capitals), std::nullopt, false},
        {"gzip-encoded unasked", joined(lines), gzipUnasked, false},
    };

    // A first sync fills the game and the server's record of game-file requests before the rows
    // run.
    ASSERT_EQ(sync().exitCode, 0);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        writeFiles(game, sampleGameFiles());  // each case starts from a good game
        server.setFile(listPath, row.list);
        // Faults are cleared before the row's own is set, so the gzip fault of one row does not
        // reach the rows after it.
        server.clearFaults(listPath);
        if (row.fault) {
            server.setFault(listPath, *row.fault);
        }
        const int fetchedBefore = gameFileRequests(server);
        const auto result = sync({"--on-report", "stop"});
        if (row.refused) {
            EXPECT_EQ(result.exitCode, 1) << result.out;
            EXPECT_EQ(lastLine(result.err), lastLine(std::string(checksumListCorruptedMessage)))
                << result.err;
        } else {
            EXPECT_EQ(result.exitCode, 0) << result.out;
            EXPECT_EQ(lastLine(result.out), filesUpToDateMessage) << result.out;
        }
        expectGameMatchesSource();
        // Neither a refused nor an accepted list may cause a game-file request, since the game is
        // already complete.
        EXPECT_EQ(gameFileRequests(server), fetchedBefore) << "a good file was fetched again";
    }

    // Capitals verify a downloaded file too.
    server.setFile(listPath, joined(capitals));
    server.clearFaults(listPath);
    // With ai.pbo missing it must be downloaded, and the download is checked against an upper-case
    // digest.
    fs::remove(game / "addons" / "ai.pbo");
    const auto result = sync({"--on-report", "stop"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(lastLine(result.out), filesUpdatedMessage) << result.out;
    expectGameMatchesSource();
}

// Occurrences of `part` in `text`.
std::size_t occurrences(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// A refused list ends only its server's pass: the next update server is
// tried, and its good list finds the game up to date.
TEST_F(SyncTest, RefusedChecksumListMovesOnToTheNextServer) {
    // The first sync fetches every game file once; after it the republished patch info lists url +
    // "/broken" before url.
    ASSERT_EQ(sync().exitCode, 0);
    PublishRequest publish;
    publish.gameFolder = folder.path() / "source";
    publish.launcherFile = folder.path() / "launcher";
    publish.outputTree = tree;
    publish.updateServers = {url + "/broken", url};
    ASSERT_TRUE(publishTree(publish).ok);
    std::vector<std::string> lines = linesOf(readFile(tree / "dayz" / "checksums.txt"));
    // The broken server's list is refused for the missing digest, and the run moves on to the good
    // list.
    lines[0] = lines[0].substr(0, lines[0].rfind('\t'));  // DayZ_x64.exe without its digest
    server.setFile("/broken/dayz/checksums.txt", joined(lines));

    const auto result = sync();
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(lastLine(result.out), filesUpToDateMessage) << result.out;
    EXPECT_EQ(server.requestsFor("/broken/dayz/checksums.txt"), 1);
    // Two requests in all for the good list: one from the first sync and one from this run once
    // the broken server was refused.
    EXPECT_EQ(server.requestsFor("/dayz/checksums.txt"), 2) << "the first sync's and this one's";
    EXPECT_EQ(gameFileRequests(server), static_cast<int>(sampleGameFiles().size()))
        << "only the first sync fetched game files";
    expectGameMatchesSource();

    // A server the next one stood in for is no failure of the run: said
    // without --quiet, not with it.
    Fault missing;
    // With a 404 the broken server gives no list at all; the run still succeeds through the next
    // server.
    missing.status = 404;
    server.setFault("/broken/dayz/checksums.txt", missing);
    const std::string failedRequest =
        "Could not fetch " + url + "/broken/dayz/checksums.txt: HTTP 404 Not Found";
    const auto normal = sync();
    EXPECT_EQ(normal.exitCode, 0);
    EXPECT_NE(normal.err.find(failedRequest), std::string::npos) << normal.err;
    const auto quiet = sync({"--quiet"});
    EXPECT_EQ(quiet.exitCode, 0);
    // --quiet on a successful run prints nothing on either stream, not even the failed request.
    EXPECT_EQ(quiet.out + quiet.err, "");
}

TEST_F(SyncTest, RefusesBadInputWithoutTouchingAnything) {
    const fs::path notAGame = folder.path() / "Documents";
    writeFile(notAGame / "letter.txt", "keep me");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* expected;
    };
    // Every refusal exits 2 and help exits 0; the expected text may be on either stream, since
    // both are searched.
    const std::vector<Case> cases = {
        {"folder not named like a game",
         {"--game", notAGame.string(), "--patch-server", url},
         2,
         "is not a game folder"},
        {"root folder", {"--game", "/", "--patch-server", url}, 2, "is not a game folder"},
        {"game word only before a backslash in the name",
         {"--game", (folder.path() / "DayZ\\Documents").string(), "--patch-server", url},
         2,
         "is not a game folder"},
        {"missing --game", {"--patch-server", url}, 2, "--game is required"},
        {"bad report mode",
         {"--game", game.string(), "--on-report", "maybe"},
         2,
         "ask, continue or stop"},
        {"bad patch server",
         {"--game", game.string(), "--patch-server", "127.0.0.1:1"},
         2,
         "http://"},
        {"no connection", {"--game", game.string(), "--connections", "0"}, 2, "from 1 to 64"},
        {"too many connections",
         {"--game", game.string(), "--connections", "65"},
         2,
         "from 1 to 64"},
        {"connections not a number",
         {"--game", game.string(), "--connections", "four"},
         2,
         "from 1 to 64, not 'four'"},
        {"quiet and verbose",
         {"--game", game.string(), "--quiet", "--verbose"},
         2,
         "--quiet and --verbose do not go together"},
        {"help", {"--help"}, 0, "--connections N"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto command = [](std::span<const std::string> args, Console& console) {
            return syncCommand(args, console, fastSyncTimings());
        };
        const auto result = runCommand(command, row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.out << result.err;
        EXPECT_NE((result.out + result.err).find(row.expected), std::string::npos)
            << "expected \"" << row.expected << "\" in:\n"
            << result.out << result.err;
    }
    // Checked after all rows: the other folder is untouched, no game folder was created, and not
    // one row reached the server.
    EXPECT_EQ(readFile(notAGame / "letter.txt"), "keep me");
    EXPECT_FALSE(fs::exists(game)) << "the game folder was created by a refused sync";
    EXPECT_EQ(server.requestCount(), 0) << "a refused sync reached the server";
}

// The trailing "/" must still name the game folder, and a normal sync fills it.
TEST_F(SyncTest, GameFolderGivenWithATrailingSlashIsTheFolder) {
    const auto result =
        runCommand([](std::span<const std::string> args,
                      Console& console) { return syncCommand(args, console, fastSyncTimings()); },
                   {"--game", game.string() + "/", "--patch-server", url});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    expectGameMatchesSource();
}

// Each failure names the address and its cause on standard error, with the
// run's message; standard output keeps only the progress. A folder that the
// failed sync created is gone again.
TEST_F(SyncTest, EachFailureNamesItsAddressAndCauseOnStandardError) {
    // firstByteLimit is lowered to failureCaseFirstByteLimit, so each failure case is reached in
    // the given time.
    const std::vector<FailureCase> cases = patchServerFailureCases(server, url);
    SyncTimings timings = fastSyncTimings();
    timings.firstByteLimit = failureCaseFirstByteLimit;
    for (const FailureCase& row : cases) {
        SCOPED_TRACE(row.name);
        const auto command = [&](std::span<const std::string> args, Console& console) {
            return syncCommand(args, console, timings);
        };
        const auto result =
            runCommand(command, {"--game", game.string(), "--patch-server", row.patchServer});
        EXPECT_EQ(result.exitCode, 1);
        const std::string expected = "Could not fetch " + row.patchServer +
                                     "/dayz/latest.txt: " + row.cause + "\n" +
                                     std::string(noInternetMessage) + "\n";
        // Standard error must be exactly two lines: the failed address with its cause, then the
        // no-internet message.
        EXPECT_EQ(result.err, expected);
        EXPECT_EQ(result.out.find("Could not fetch"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find(std::string(noInternetMessage)), std::string::npos) << result.out;
        // The game folder did not exist before, so the sync created it and must remove it again
        // and say so on standard output.
        EXPECT_NE(result.out.find("Removed " + game.string() + " again"), std::string::npos)
            << result.out;
        EXPECT_FALSE(fs::exists(game)) << "the failed sync left its new folder behind";
    }

    // A folder that was there before stays, empty or not.
    fs::create_directories(game);
    // The first failure case again, now with a folder that existed before the run.
    const auto result =
        runCommand([&](std::span<const std::string> args,
                       Console& console) { return syncCommand(args, console, timings); },
                   {"--game", game.string(), "--patch-server", cases.front().patchServer});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(fs::is_directory(game));
}

// A captive portal answers every address with a page of its own, or with
// nothing: that is no patch info file, so the next built-in server is asked,
// and after the last the player hears that there is no connection, never
// that the updater is off. A patch info file with an empty server list still
// switches updates off.
TEST_F(SyncTest, AnAnswerThatIsNoPatchInfoFileIsNoAnswer) {
    const std::string oneLinePage =
        "<html><head><meta http-equiv=\"refresh\" content=\"0;url=/login\"></head></html>";
    const std::string loginPage =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head><title>Free Wi-Fi</title></head>\n"
        "<body>\n<form action=\"/login\" method=\"post\">\n<input name=\"room\" "
        "value=\"\">\n</form>\n</body>\n</html>\n";
    struct Case {
        const char* name;
        std::function<void(TestHttpServer&)> answer;
        // Of a sync that has only this server, and of one with the published
        // server after it.
        int exitCode;
        std::string_view message;
        std::string said;  // the line on standard error; "" for none
        bool nextServerAsked;
    };
    // The line on standard error is the portal's base address followed by this text and the case's
    // reason; it is built as said below.
    const std::string notPatchInfo = "/dayz/latest.txt: the answer is not a patch info file (";
    const std::vector<Case> cases = {
        {"one-line HTML",
         [&](TestHttpServer& portal) { portal.setFile("/dayz/latest.txt", oneLinePage); }, 1,
         noInternetMessage, notPatchInfo + "an HTML page)", true},
        {"302 to an HTML page",
         [&](TestHttpServer& portal) {
             portal.setFault("/dayz/latest.txt", Fault::redirect(portal.url("/login")));
             portal.setFile("/login", loginPage);
         },
         1, noInternetMessage, notPatchInfo + "an HTML page)", true},
        {"empty 200", [](TestHttpServer& portal) { portal.setFile("/dayz/latest.txt", ""); }, 1,
         noInternetMessage, notPatchInfo + "an empty answer)", true},
        {"multi-line HTML page",
         [&](TestHttpServer& portal) { portal.setFile("/dayz/latest.txt", loginPage); }, 1,
         noInternetMessage, notPatchInfo + "an HTML page)", true},
        {"a text without the keys",
         [](TestHttpServer& portal) {
             portal.setFile("/dayz/latest.txt", "welcome = please sign in\n");
         },
         1, noInternetMessage,
         notPatchInfo + "no launcher_md5, launcher_size or update_servers that could be read)",
         true},
        {"an empty update_servers",
         [](TestHttpServer& portal) {
             portal.setFile("/dayz/latest.txt",
                            "launcher_md5 = 0123456789abcdef0123456789abcdef\nlauncher_size = "
                            "14\nupdate_servers =\n");
         },
         0, updaterDisabledMessage, "", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TestHttpServer portal;
        row.answer(portal);
        const auto command = [](std::span<const std::string> args, Console& console) {
            return syncCommand(args, console, fastSyncTimings());
        };
        // said is empty for the row whose answer is a real patch info file, since nothing is
        // reported on standard error then.
        const std::string said = row.said.empty() ? "" : portal.base() + row.said + "\n";

        const auto alone =
            runCommand(command, {"--game", game.string(), "--patch-server", portal.base()});
        EXPECT_EQ(alone.exitCode, row.exitCode) << alone.out << alone.err;
        if (row.exitCode == 0) {
            EXPECT_EQ(lastLine(alone.out), row.message);
            EXPECT_EQ(alone.err, "");
        } else {
            EXPECT_EQ(alone.err, said + std::string(row.message) + "\n");
        }
        // No row, even the one that switches updates off, fetches a game file.
        EXPECT_FALSE(fs::exists(game / "addons")) << "no game file was fetched";

        // The published server's patch info count before the run lets the disabled row prove that
        // server was never asked.
        const int patchInfoAsked = server.requestsFor("/dayz/latest.txt");
        const auto withNext = runCommand(command, {"--game", game.string(), "--patch-server",
                                                   portal.base(), "--patch-server", url});
        if (row.nextServerAsked) {
            // Then the published tree's own (it has no links file).
            EXPECT_EQ(withNext.err.find(said), 0u) << withNext.err;
            EXPECT_EQ(withNext.err.find(said, 1), std::string::npos) << "named once";
            EXPECT_EQ(withNext.exitCode, 0) << withNext.out << withNext.err;
            EXPECT_EQ(lastLine(withNext.out), filesUpdatedMessage);
            expectGameMatchesSource();
        } else {
            EXPECT_EQ(withNext.exitCode, 0);
            EXPECT_EQ(withNext.err, "");
            EXPECT_EQ(lastLine(withNext.out), updaterDisabledMessage);
            // An empty update_servers list is a real answer, so the run stops at the portal
            // without asking the published server.
            EXPECT_EQ(server.requestsFor("/dayz/latest.txt"), patchInfoAsked)
                << "the first answer decides";
        }
        // Removed so the next row starts without game files.
        fs::remove_all(game);
    }
}

// The run's outcome is said once, as the last line of its stream: standard
// output for a run that finished, standard error for one that failed (here
// after other files were fetched, which once printed it again). --quiet
// keeps only the failures: nothing at all for a run that finished.
TEST_F(SyncTest, TheOutcomeIsSaidOnceAndQuietSaysOnlyFailures) {
    const std::string lostPath = "/dayz/DZKestrelmor/addons/ai.pbo";
    Fault lost;
    lost.status = 404;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool serverLostAFile;
        int exitCode;
        std::string_view outcome;
        // Failure lines expected on standard error, before the outcome.
        std::vector<std::string> failures;
    };
    // Without --quiet only the fetch failure is expected on standard error; with --quiet the
    // "could not be updated" heading is expected there too.
    const std::vector<std::string> failedFile = {
        "Could not fetch " + url + lostPath + ": HTTP 404 Not Found",
        "Following files could not be updated:"};
    const std::vector<Case> cases = {
        {"finished", {}, false, 0, filesUpdatedMessage, {}},
        {"finished, quiet", {"--quiet"}, false, 0, filesUpdatedMessage, {}},
        {"failed", {"--on-report", "continue"}, true, 1, downloadIssuesMessage, {failedFile[0]}},
        {"failed, quiet",
         {"--quiet", "--on-report", "continue"},
         true,
         1,
         downloadIssuesMessage,
         failedFile},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove_all(game);
        // --adopt is added to every row so the new folder's unlisted file is deleted in each of
        // them.
        writeFile(game / "stray.txt", "goes, said only without --quiet");
        server.clearFaults(lostPath);
        if (row.serverLostAFile) {
            server.setFault(lostPath, lost);
        }
        std::vector<std::string> options = row.options;
        options.push_back("--adopt");
        const auto result = sync(options);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.out << result.err;
        const std::string outcome(row.outcome);
        const bool quiet =
            std::find(row.options.begin(), row.options.end(), "--quiet") != row.options.end();
        // The outcome appears once, except on a successful quiet run, where it must not appear at
        // all.
        EXPECT_EQ(occurrences(result.out + result.err, outcome),
                  quiet && row.exitCode == 0 ? 0u : 1u)
            << "out:\n"
            << result.out << "err:\n"
            << result.err;
        const std::string& outcomeStream = row.exitCode == 0 ? result.out : result.err;
        if (!quiet || row.exitCode != 0) {
            EXPECT_EQ(lastLine(outcomeStream), lastLine(outcome)) << outcomeStream;
        }
        for (const std::string& failure : row.failures) {
            EXPECT_NE(result.err.find(failure), std::string::npos)
                << "expected \"" << failure << "\" in:\n"
                << result.err;
        }
        // A quiet run prints no progress and no deletions; a successful quiet run prints nothing
        // at all.
        if (quiet) {
            EXPECT_EQ(result.out, "") << "standard output of a quiet sync";
            EXPECT_EQ(result.err.find("Deleted"), std::string::npos) << result.err;
            if (row.exitCode == 0) {
                EXPECT_EQ(result.err, "");
            }
        } else {
            EXPECT_NE(result.err.find("Deleted stray.txt"), std::string::npos) << result.err;
            EXPECT_NE(result.out.find("Fetched "), std::string::npos) << result.out;
        }
        EXPECT_FALSE(fs::exists(game / "stray.txt"));
    }
}

// Deleted files are named on standard error, one line each; --verbose adds
// every request. A file that fails ten times on one server is named once.
TEST_F(SyncTest, DeletedFilesAndRequestsAreListed) {
    ASSERT_EQ(sync().exitCode, 0);
    writeFile(game / "addons" / "stray.pbo", "not listed");
    writeFile(game / "old.txt", "not listed");
    // ai.pbo is removed from both the tree and the game, so the run must try to download it and
    // each try gets a 404.
    fs::remove(tree / "dayz" / "DZKestrelmor" / "addons" / "ai.pbo");
    fs::remove(game / "addons" / "ai.pbo");

    const auto normal = sync({"--on-report", "continue"});
    const std::vector<std::string> lines = linesOf(normal.err);
    const auto count = [&](const std::string& line) {
        return std::count(lines.begin(), lines.end(), line);
    };
    EXPECT_EQ(count("Deleted addons/stray.pbo"), 1) << normal.err;
    EXPECT_EQ(count("Deleted old.txt"), 1) << normal.err;
    EXPECT_EQ(
        count("Could not fetch " + url + "/dayz/DZKestrelmor/addons/ai.pbo: HTTP 404 Not Found"), 1)
        << normal.err;
    // The file was tried more than once, yet the normal run names its failure only once.
    EXPECT_GT(server.requestsFor("/dayz/DZKestrelmor/addons/ai.pbo"), 1) << "tried again";
    EXPECT_EQ(normal.err.find("Fetched"), std::string::npos) << normal.err;
    EXPECT_EQ(normal.out.find("Deleted"), std::string::npos) << normal.out;

    const std::string aiPath = "/dayz/DZKestrelmor/addons/ai.pbo";
    const int requestsBefore = server.requestsFor(aiPath);
    const auto verbose = sync({"--verbose", "--on-report", "continue"});
    for (const char* path : {"/dayz/latest.txt", "/dayz/checksums.txt"}) {
        EXPECT_NE(verbose.err.find("Fetched " + url + path + ": HTTP 200, "), std::string::npos)
            << verbose.err;
    }
    const std::vector<std::string> verboseLines = linesOf(verbose.err);
    // With --verbose each try has its own line, so the number of failure lines equals the tries
    // the server saw in this run.
    const int tried = server.requestsFor(aiPath) - requestsBefore;
    EXPECT_GT(tried, 1);
    EXPECT_EQ(std::count(verboseLines.begin(), verboseLines.end(),
                         "Could not fetch " + url + aiPath + ": HTTP 404 Not Found"),
              tried)
        << verbose.err;
}

}  // namespace

namespace {

// A large file changed in one place costs its map and the changed blocks;
// the sync says so against what a whole download costs, and the file is the
// published one.
TEST_F(SyncTest, ALargeChangedFileCostsItsChangedBlocks) {
    const fs::path source = folder.path() / "source" / "addons" / "big.pbo";
    // 5u << 20 is 5,242,880 bytes of seeded random data, which should give no block that repeats.
    std::string big(5u << 20, '\0');
    std::mt19937 generator(12);
    for (char& byte : big) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    // Rewrites the published tree from the current source, so the checksum list names the new
    // file.
    auto publishAgain = [&] {
        PublishRequest publish;
        publish.gameFolder = folder.path() / "source";
        publish.launcherFile = folder.path() / "launcher";
        publish.outputTree = tree;
        publish.updateServers = {url};
        ASSERT_TRUE(publishTree(publish).ok);
    };
    // Returns from "Fetched " to the end of its line, or "" when no such line was printed.
    auto fetchedLine = [](const std::string& out) {
        const std::size_t start = out.find("Fetched ");
        return start == std::string::npos ? std::string()
                                          : out.substr(start, out.find('\n', start) - start);
    };
    writeFile(source, big);
    publishAgain();
    const auto first = sync();
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_NE(fetchedLine(first.out).find("whole downloads of the updated files are"),
              std::string::npos)
        << first.out;

    // 100 bytes at offset 3,000,000 change, all inside a small region of the file.
    big.replace(3'000'000, 100, std::string(100, 'x'));
    writeFile(source, big);
    publishAgain();
    const auto second = sync();
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_TRUE(readFile(game / "addons" / "big.pbo") == big);
    std::uint64_t fetched = 0;
    std::uint64_t whole = 0;
    const std::string line = fetchedLine(second.out);
    // Both numbers must be read from the line; whole equals the file's 5,242,880 bytes while
    // fetched stays under 40,000.
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "Fetched %" SCNu64
                          " bytes of game files; whole downloads of the updated files are %" SCNu64,
                          &fetched, &whole),
              2)
        << second.out;
    EXPECT_EQ(whole, big.size());
    EXPECT_LT(fetched, 40'000u) << line;
    // The cost comparison goes to standard output only; standard error carries no "whole:" line.
    EXPECT_EQ(second.err.find("whole:"), std::string::npos) << second.err;
}

}  // namespace

// Names from the checksum list that Windows cannot hold, or holds under
// another spelling: letter case, device names, forbidden characters, a final
// dot or blank, characters beyond U+FFFF. Each run must keep every good file
// and write nothing outside the game folder, on every system.

#include <gtest/gtest.h>

#include <set>

#include "patcher/check/local_check.hpp"
#include "patcher/tree/files_in_progress.hpp"
#include "platform/file_names.hpp"
#include "support/patcher_fixture.hpp"

namespace {

namespace fs = std::filesystem;

class ListedNamesTest : public PatcherTest {
protected:
    // Everything below the test's folder but outside the game folder.

    // The names of one folder on disk, as the program reads them back.
    static std::set<std::string> namesIn(const fs::path& folder) {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            // The runs' lock file stays in the game folder; no game file.
            if (entry.path().filename() != folderLockFileName) {
                names.insert(entry.path().filename().string());
            }
        }
        return names;
    }
};

std::string withOneLine(const std::string& listedPath, const std::string& content) {
    return checksumLine(listedPath, content);
}

// Each name is refused with the mark of a traversal path, never opened or
// fetched: on Windows opening "aux.pbo" reaches a device and hangs the run.
TEST_F(ListedNamesTest, NamesWindowsCannotHoldAreUnsafeEverywhere) {
    const std::vector<std::string> refused = {
        "aux.pbo",       "Addons\\com1.txt", "CON",      "NUL",     "lpt3.log",
        "a*b.pbo",       "a?b.pbo",          "a\"b.pbo", "a<b.pbo", "a>b.pbo",
        "a|b.pbo",       "Addons\\x:y.pbo",  "ends.",    "ends ",   "dot.\\x.pbo",
        "blank \\x.pbo",
    };
    std::string list;
    for (const std::string& name : refused) {
        list += withOneLine(name, "published " + name);
        server.setFile(remotePathOf(name), "published " + name);
    }
    list += withOneLine("Addons\\good.pbo", "good") + withOneLine("console.pbo", "console");
    server.setFile("/dayz/checksums.txt", list);
    server.setFile(remotePathOf("Addons\\good.pbo"), "good");
    server.setFile(remotePathOf("console.pbo"), "console");
    writeFile(game / "Addons" / "good.pbo", "good");

    Patcher patcher(environment());
    const RunRecord record = runToEnd(patcher, false, {true});

    ASSERT_EQ(record.reports.size(), 1u);
    EXPECT_EQ(record.reports[0], std::string(notCheckedHeading) + "\naux.pbo (Error: unsafe path)" +
                                     "\nAddons\\com1.txt (Error: unsafe path)" +
                                     "\nCON (Error: unsafe path)\n\n... and " +
                                     std::to_string(refused.size() - 3) + " more.")
        << "every refused name is counted, with the reason of a traversal path";
    EXPECT_EQ(record.message, filesUpdatedMessage) << "the other files still update";
    EXPECT_EQ(readFile(game / "Addons" / "good.pbo"), "good");
    EXPECT_EQ(readFile(game / "console.pbo"), "console") << "a name that only begins like a device";
    for (const std::string& path : server.requestedPaths()) {
        EXPECT_TRUE(path.find("DZKestrelmor") == std::string::npos ||
                    path == remotePathOf("console.pbo"))
            << "requested " << path;
    }
    EXPECT_EQ(namesIn(game), (std::set<std::string>{"Addons", "console.pbo"}));
    EXPECT_EQ(namesIn(game / "Addons"), (std::set<std::string>{"good.pbo"}));
    EXPECT_TRUE(outsideGameFolder().empty()) << "written outside: " << *outsideGameFolder().begin();
}

// Where such a file already exists (a game folder synced before these names
// were refused, on a system that can hold them), it is reported, not deleted.
TEST_F(ListedNamesTest, AFileAtARefusedNameIsNeitherDeletedNorReplaced) {
    const std::vector<std::string> names = {"aux.pbo", "ends.", "a*b.pbo"};
    std::string list;
    for (const std::string& name : names) {
        list += withOneLine(name, "published");
        server.setFile(remotePathOf(name), "published");
        writeFile(game / name, "kept " + name);
    }
    server.setFile("/dayz/checksums.txt", list);

    Patcher patcher(environment());
    const RunRecord record = runToEnd(patcher, false, {true});

    EXPECT_EQ(record.reports.size(), 1u);
    for (const std::string& name : names) {
        EXPECT_EQ(readFile(game / name), "kept " + name);
    }
    EXPECT_EQ(server.requestsFor(remotePathOf("aux.pbo")), 0);
}

// The listed folder is "Addons", the player's is "addons". Where names ignore
// case it is the same folder: kept, and nothing fetched. Where they do not,
// the listed file is fetched under its listed name once, and then kept.
TEST_F(ListedNamesTest, AFolderInAnotherCaseHoldsTheListedFile) {
    publishGame(server, {{"Addons\\x.pbo", "x"}, {"Data\\Sub\\Y.pbo", "y"}});
    writeFile(game / "addons" / "x.pbo", "x");
    writeFile(game / "data" / "sub" / "y.pbo", "y");

    Patcher patcher(environment());
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const RunRecord record = runToEnd(patcher, false);
        EXPECT_EQ(record.status, UpdateStatus::Finished);
        EXPECT_EQ(readFile(game / "Addons" / "x.pbo"), "x");
        EXPECT_EQ(readFile(game / "Data" / "Sub" / "Y.pbo"), "y");
        if (fileNamesIgnoreCase()) {
            EXPECT_EQ(record.message, filesUpToDateMessage);
            EXPECT_EQ(namesIn(game), (std::set<std::string>{"addons", "data"}))
                << "the player's folders keep their names";
        } else {
            EXPECT_EQ(record.message, run == 1 ? filesUpdatedMessage : filesUpToDateMessage);
            EXPECT_EQ(namesIn(game), (std::set<std::string>{"Addons", "Data"}));
        }
    }
    const int fetched = fileNamesIgnoreCase() ? 0 : 1;
    EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/Addons/x.pbo"), fetched);
    EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/Data/Sub/Y.pbo"), fetched);
    EXPECT_TRUE(outsideGameFolder().empty());
}

// "a.pbo" and "A.pbo" with different contents. Where names ignore case they
// are one file that each download would overwrite in turn, on every run: both
// entries are reported instead, and the file there is left as it is. Where
// they do not, they are two files like any others.
TEST_F(ListedNamesTest, TwoNamesThatDifferOnlyInCase) {
    publishGame(server, {{"a.pbo", "lower"},
                         {"A.pbo", "upper"},
                         {"Mods\\m.pbo", "first"},
                         {"mods\\M.pbo", "second"},
                         {"good.pbo", "good"}});
    writeFile(game / "a.pbo", "lower");
    writeFile(game / "good.pbo", "good");

    Patcher patcher(environment());
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const RunRecord record = runToEnd(patcher, false, {true});
        EXPECT_EQ(readFile(game / "good.pbo"), "good");
        if (fileNamesIgnoreCase()) {
            ASSERT_EQ(record.reports.size(), 1u);
            const std::string reason = std::string(" (Error: ") + caseClashReason + ")";
            EXPECT_EQ(record.reports[0], std::string(notCheckedHeading) + "\na.pbo" + reason +
                                             "\nA.pbo" + reason + "\nMods\\m.pbo" + reason +
                                             "\n\n... and 1 more.");
            EXPECT_EQ(readFile(game / "a.pbo"), "lower") << "the file there is kept as it is";
            EXPECT_FALSE(fs::exists(game / "Mods")) << "nothing fetched for either spelling";
        } else {
            EXPECT_TRUE(record.reports.empty());
            EXPECT_EQ(readFile(game / "a.pbo"), "lower");
            EXPECT_EQ(readFile(game / "A.pbo"), "upper");
            EXPECT_EQ(readFile(game / "Mods" / "m.pbo"), "first");
            EXPECT_EQ(readFile(game / "mods" / "M.pbo"), "second");
        }
    }
    EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/a.pbo"), 0);
    EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/A.pbo"), fileNamesIgnoreCase() ? 0 : 1);
    EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/good.pbo"), 0);
    EXPECT_TRUE(outsideGameFolder().empty());
}

// A character beyond U+FFFF is two UTF-16 units on Windows; the name must
// come back from the folder as it was listed, or the scan deletes the file
// and every start fetches it again.
TEST_F(ListedNamesTest, NamesBeyondTheBasicPlaneKeepTheirName) {
    const std::string emoji = "\xF0\x9F\x8E\xAE";  // U+1F3AE
    publishGame(server,
                {{"mods\\" + emoji + ".pbo", "game pad"}, {emoji + "\\caf\xC3\xA9.pbo", "cafe"}});

    Patcher patcher(environment());
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const RunRecord record = runToEnd(patcher, false);
        EXPECT_EQ(record.message, run == 1 ? filesUpdatedMessage : filesUpToDateMessage);
        EXPECT_EQ(namesIn(game / "mods"), (std::set<std::string>{emoji + ".pbo"}));
        EXPECT_EQ(namesIn(game / emoji), (std::set<std::string>{"caf\xC3\xA9.pbo"}));
        EXPECT_EQ(readFile(game / "mods" / (emoji + ".pbo")), "game pad");
    }
    EXPECT_EQ(server.requestsFor(remotePathOf("mods\\" + emoji + ".pbo")), 1);
    EXPECT_EQ(server.requestsFor(remotePathOf(emoji + "\\caf\xC3\xA9.pbo")), 1);
    EXPECT_TRUE(outsideGameFolder().empty());
}

}  // namespace

/*
 * Tests the publish tool both as a library call (publishTree with a PublishRequest) and as a
 * command (runCommand with publishCommand). Each test checks what lands under the output tree's
 * dayz folder: latest.txt, checksums.txt, news.txt, and the DZKestrelmor copy of the game files
 * plus Launcher.exe. PublishTest's SetUp writes a sample game folder and a launcher file,
 * request() builds the default request, and expectTreeMatches compares a published tree against an
 * expected FileSet. Table-driven tests reset the game and tree folders before each row so that no
 * row sees another's leftovers, and refusals are also checked to have written no patch info file.
 */
#include "tools/publish.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "config/config_document.hpp"
#include "patcher/digest/file_digest.hpp"
#include "patcher/tree/checksum_list.hpp"
#include "settings/launcher_settings.hpp"
#include "support/test_files.hpp"
#include "support/tool_fixture.hpp"

namespace fs = std::filesystem;

namespace {

// Turns the forward slashes of a FileSet path into the backslashes the checksum list holds, so
// "addons/sub/deep/weapons.pbo" becomes "addons\sub\deep\weapons.pbo"; the argument is taken by
// value, so the caller's string is left alone.
std::string listedPath(std::string relative) {
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return relative;
}

class PublishTest : public ::testing::Test {
public:
    void SetUp() override {
        writeFiles(game, sampleGameFiles());
        // A folder with no files in it: no test expects it listed or served, so publishing must
        // leave empty folders out.
        fs::create_directories(game / "empty folder");
        // 12,345 bytes, so that the launcher_size written to latest.txt reads "12345".
        writeFile(launcher, patternText(12'345, 'L'));
    }

    PublishRequest request() const {
        PublishRequest publish;
        publish.gameFolder = game;
        publish.launcherFile = launcher;
        publish.outputTree = tree;
        publish.updateServers = {"http://127.0.0.1:8787"};
        return publish;
    }

    // Every published file is listed once with the size and digest of the
    // game file, in byte order of the listed paths, and served with its content.
    void expectTreeMatches(const FileSet& files) {
        // The list is parsed, and its paths are compared as a whole vector with the sorted
        // expected paths, so an extra, missing, duplicated or out-of-order entry fails.
        const std::string listText = readFile(remoteRoot() / "checksums.txt");
        const auto entries = parseChecksumList(listText);
        std::vector<std::string> expectedPaths;
        for (const auto& file : files) {
            expectedPaths.push_back(listedPath(file.first));
        }
        // std::sort on std::string orders by bytes, which is the order the checksum list must
        // keep.
        std::sort(expectedPaths.begin(), expectedPaths.end());
        std::vector<std::string> listedPaths;
        for (const auto& entry : entries) {
            listedPaths.push_back(entry.path);
        }
        EXPECT_EQ(listedPaths, expectedPaths) << "checksums.txt:\n" << listText;
        for (const auto& [relative, content] : files) {
            const std::string listed = listedPath(relative);
            const auto entry =
                std::find_if(entries.begin(), entries.end(),
                             [&listed](const ChecksumEntry& e) { return e.path == listed; });
            // A missing entry already fails the comparison above; skipping it here keeps end()
            // from being dereferenced.
            if (entry == entries.end()) {
                continue;
            }
            EXPECT_EQ(entry->size, content.size()) << relative;
            // The digest is checked against the game file itself, not against its served copy.
            EXPECT_EQ(entry->digest, fileDigestOfPath(game / relative)) << relative;
            EXPECT_EQ(readFile(remoteRoot() / "DZKestrelmor" / relative), content) << relative;
        }
        std::set<std::string> served;
        // Collects every regular file below DZKestrelmor; generic_string gives forward slashes, so
        // the names compare equal to FileSet keys.
        for (const auto& item : fs::recursive_directory_iterator(remoteRoot() / "DZKestrelmor")) {
            if (item.is_regular_file()) {
                served.insert(
                    item.path().lexically_relative(remoteRoot() / "DZKestrelmor").generic_string());
            }
        }
        // Launcher.exe is always served; a std::set lets a Launcher.exe that is also a game file
        // count once.
        std::set<std::string> expectedServed{"Launcher.exe"};
        for (const auto& file : files) {
            expectedServed.insert(file.first);
        }
        EXPECT_EQ(served, expectedServed) << "files below DZKestrelmor";
    }

    fs::path remoteRoot() const { return tree / "dayz"; }

    // Members are initialised in declaration order, so folder must stay above the three paths
    // built from it.
    TemporaryFolder folder;
    fs::path game = folder.path() / "game";
    fs::path launcher = folder.path() / "launcher";
    fs::path tree = folder.path() / "tree";
};

TEST_F(PublishTest, TreeReadsBackAsTheLauncherReadsIt) {
    // Mixed LF and CRLF line ends and no final line end; news.txt must come out with CRLF after
    // every line.
    writeFile(folder.path() / "links.txt",
              "#SITE\nhttps://example.org/\n#SERVERRP\r\n192.0.2.7\n2302\n@a;@b");
    auto publish = request();
    // The trailing slash on the first server is expected to be dropped, and the servers joined
    // with ';' in update_servers.
    publish.updateServers = {"http://127.0.0.1:8787/", "https://mirror.example.org/files"};
    publish.linksFile = folder.path() / "links.txt";

    const PublishResult result = publishTree(publish);
    ASSERT_TRUE(result.ok) << result.error;
    // Only game files are counted: neither the empty folder nor the launcher adds to fileCount.
    EXPECT_EQ(result.fileCount, sampleGameFiles().size());

    std::istringstream patchInfo(readFile(remoteRoot() / "latest.txt"));
    ConfigDocument document(patchInfo);
    // latest.txt must parse as a ConfigDocument before any of its values is read.
    ASSERT_NO_THROW(document.parse());
    EXPECT_EQ(document.root.value("launcher_md5"), fileDigestOfPath(launcher));
    EXPECT_EQ(document.root.value("launcher_size"), "12345");
    EXPECT_EQ(document.root.value("update_servers"),
              "http://127.0.0.1:8787;https://mirror.example.org/files");
    // The launcher is served as Launcher.exe whatever its own file name is.
    EXPECT_EQ(readFile(remoteRoot() / "DZKestrelmor" / "Launcher.exe"), readFile(launcher));

    expectTreeMatches(sampleGameFiles());
    EXPECT_EQ(readFile(remoteRoot() / "news.txt"),
              "#SITE\r\nhttps://example.org/\r\n#SERVERRP\r\n192.0.2.7\r\n2302\r\n@a;@b\r\n");
}

TEST_F(PublishTest, RepublishFollowsTheGameFolder) {
    // The first publish builds the tree; the second must bring it in line with the changed game
    // folder.
    ASSERT_TRUE(publishTree(request()).ok);

    // A file gone, one changed, one new, and a file where a folder was.
    FileSet files = sampleGameFiles();
    fs::remove(game / "addons/ai.pbo");
    files.erase(std::find_if(files.begin(), files.end(),
                             [](auto& f) { return f.first == "addons/ai.pbo"; }));
    writeFile(game / "empty.txt", "now with content");
    std::find_if(files.begin(), files.end(), [](auto& f) {
        return f.first == "empty.txt";
    })->second = "now with content";
    fs::remove_all(game / "addons/sub");
    // rfind at position 0 is a prefix test, dropping every expected file that was under the
    // removed folder.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](auto& f) { return f.first.rfind("addons/sub", 0) == 0; }),
                files.end());
    // addons/sub was a folder in the first tree and is now a file, so the publish has to replace a
    // folder with a file of the same name.
    writeFile(game / "addons/sub", "a file named like the old folder");
    files.push_back({"addons/sub", "a file named like the old folder"});

    const PublishResult result = publishTree(request());
    ASSERT_TRUE(result.ok) << result.error;
    expectTreeMatches(files);
}

// A folder a launcher or a sync updated holds its lock file: no game file.
TEST_F(PublishTest, PassesTheFolderLockOver) {
    // Same count and same tree as without the lock file: it is neither listed nor served.
    writeFile(game / ".kestrel-lock", "");
    const PublishResult result = publishTree(request());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.fileCount, sampleGameFiles().size());
    expectTreeMatches(sampleGameFiles());
}

TEST_F(PublishTest, LauncherInTheGameFolderIsListedWhenItIsThePublishedOne) {
    FileSet files = sampleGameFiles();
    // A game file identical to the published launcher is listed like any other game file and
    // served once.
    files.push_back({"Launcher.exe", readFile(launcher)});
    writeFile(game / "Launcher.exe", readFile(launcher));
    const PublishResult result = publishTree(request());
    ASSERT_TRUE(result.ok) << result.error;
    expectTreeMatches(files);

    // Once the game folder's Launcher.exe differs from the published launcher, two files would
    // share the served name, and the publish is refused.
    writeFile(game / "Launcher.exe", "an older launcher");
    const PublishResult refused = publishTree(request());
    EXPECT_FALSE(refused.ok) << "a second, different Launcher.exe was published";
    EXPECT_NE(refused.error.find("both would be served as Launcher.exe"), std::string::npos)
        << refused.error;
}

TEST_F(PublishTest, RefusesWhatTheLauncherCouldNotFetch) {
    // Each row changes the fixture, the request or both through prepare, then names a text the
    // error must contain.
    struct Case {
        const char* name;
        std::function<void(PublishTest&, PublishRequest&)> prepare;
        const char* expectedError;
    };
    const std::vector<Case> cases = {
        {"missing game folder", [](auto&, auto& r) { r.gameFolder /= "nowhere"; },
         "does not exist"},
        {"missing launcher", [](auto&, auto& r) { r.launcherFile += ".missing"; },
         "does not exist"},
        {"tab in a name", [](auto& t, auto&) { writeFile(t.game / "a\tb.pbo", "x"); }, "tab"},
        {"line feed in a name", [](auto& t, auto&) { writeFile(t.game / "addons/a\nb", "x"); },
         "line feed"},
        {"backslash in a name", [](auto& t, auto&) { writeFile(t.game / "a\\b.pbo", "x"); },
         "backslash"},
        {"unfinished downloads of a launcher",
         [](auto& t, auto&) { writeFile(t.game / ".kestrel-partial" / "x-1.part", "x"); },
         ".kestrel-partial"},
        {"symbolic link",
         [](auto& t, auto&) { fs::create_symlink("/etc/hostname", t.game / "link"); },
         "symbolic link"},
        {"empty game folder",
         [](auto& t, auto&) {
             // Only a folder is left, so there is nothing to publish and the error must say "no
             // file".
             fs::remove_all(t.game);
             fs::create_directories(t.game / "only folders");
         },
         "no file"},
        {"tree inside the game folder", [](auto& t, auto& r) { r.outputTree = t.game / "tree"; },
         "overlap"},
        {"game folder inside the tree",
         [](auto& t, auto& r) {
             // A game folder inside the tree's served folder, so writing the tree would touch its
             // own source.
             r.gameFolder = t.tree / "dayz" / "DZKestrelmor" / "game";
             writeFiles(r.gameFolder, sampleGameFiles());
         },
         "overlap"},
        {"server not http", [](auto&, auto& r) { r.updateServers = {"ftp://example.org"}; },
         "http://"},
        {"server with ';'", [](auto&, auto& r) { r.updateServers = {"http://a;b"}; }, "';'"},
        {"server with a comment sign", [](auto&, auto& r) { r.updateServers = {"http://a/#b"}; },
         "'#'"},
        {"missing links file", [](auto& t, auto& r) { r.linksFile = t.folder.path() / "none.txt"; },
         "links file"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Both folders are rebuilt for each row, since earlier rows leave bad names or moved
        // folders behind.
        fs::remove_all(game);
        fs::remove_all(tree);
        writeFiles(game, sampleGameFiles());
        PublishRequest publish = request();
        row.prepare(*this, publish);
        const PublishResult result = publishTree(publish);
        EXPECT_FALSE(result.ok) << "published anyway";
        EXPECT_NE(result.error.find(row.expectedError), std::string::npos)
            << "expected an error about \"" << row.expectedError << "\", got: " << result.error;
        // publish.outputTree is used because a row may have moved it.
        EXPECT_FALSE(fs::exists(publish.outputTree / "dayz" / "latest.txt"))
            << "a patch info file was written";
    }
}

// A name that Windows players could not store stops `kestrel publish` with
// the file's name, before anything is written: the launcher would refuse the
// listed path anyway, on every system.
TEST_F(PublishTest, RefusesNamesWindowsCannotHold) {
    struct Case {
        std::string relative;
        // Differs from relative when a folder is the bad part: "Lpt1/x.pbo" must be refused naming
        // "Lpt1", the first part of the path that Windows cannot hold.
        std::string named;  // the file or folder the error names
        const char* expected;
    };
    // Error texts expected verbatim in standard error.
    const char* forbidden = "< > : \" | ? *";
    const char* endsBadly = "ends with a dot or a blank";
    const std::vector<Case> cases = {
        {"aux.pbo", "aux.pbo", "device name"},
        {"Addons/com1.txt", "Addons/com1.txt", "device name"},
        {"CON", "CON", "device name"},
        {"addons/NUL", "addons/NUL", "device name"},
        {"Lpt1/x.pbo", "Lpt1", "device name"},
        {"a*b.pbo", "a*b.pbo", forbidden},
        {"a?b.pbo", "a?b.pbo", forbidden},
        {"a\"b.pbo", "a\"b.pbo", forbidden},
        {"a<b>.pbo", "a<b>.pbo", forbidden},
        {"a|b.pbo", "a|b.pbo", forbidden},
        {"a:b.pbo", "a:b.pbo", forbidden},
        {"ends.", "ends.", endsBadly},
        {"ends ", "ends ", endsBadly},
        {"folder./x.pbo", "folder.", endsBadly},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.relative);
        fs::remove_all(game);
        fs::remove_all(tree);
        writeFiles(game, sampleGameFiles());
        writeFile(game / row.relative, "x");
        // Run as the command, so the exit code and the "kestrel publish:" prefix on standard error
        // are checked as well.
        const auto result = runCommand(publishCommand, {"--game", game.string(), "--launcher",
                                                        launcher.string(), "--out", tree.string()});
        // 1, not the usage code 2: these are failures of the game folder, not of the arguments.
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        // The error names the path in full below the game folder, built in the platform's native
        // form.
        const std::string named = (game / row.named).string();
        EXPECT_NE(result.err.find("kestrel publish: cannot publish '" + named + "': "),
                  std::string::npos)
            << "expected the name " << named << " in: " << result.err;
        EXPECT_NE(result.err.find(row.expected), std::string::npos)
            << "expected \"" << row.expected << "\" in: " << result.err;
        EXPECT_FALSE(fs::exists(tree / "dayz" / "latest.txt")) << "a patch info file was written";
        EXPECT_FALSE(fs::exists(tree / "dayz" / "checksums.txt")) << "a checksum list was written";
    }
}

// Without --server the tree silently named the built-in address: the command
// now says which update server it wrote, and only then adds the advice.
TEST_F(PublishTest, SaysWhichUpdateServerItWrote) {
    // No --server here, so the command falls back to its built-in servers.
    const std::vector<std::string> base = {"--game",          game.string(), "--launcher",
                                           launcher.string(), "--out",       tree.string()};
    const auto defaulted = runCommand(publishCommand, base);
    ASSERT_EQ(defaulted.exitCode, 0) << defaulted.err;
    // The first built-in server must be named on standard output.
    EXPECT_NE(defaulted.out.find("Update servers: " + builtInServers().front()), std::string::npos)
        << defaulted.out;
    // A warning, on standard error only.
    EXPECT_NE(defaulted.err.find("No --server was given"), std::string::npos) << defaulted.err;
    EXPECT_EQ(defaulted.out.find("No --server was given"), std::string::npos) << defaulted.out;

    std::vector<std::string> given = base;
    given.insert(given.end(), {"--server", "https://updates.example.org"});
    const auto named = runCommand(publishCommand, given);
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_NE(named.out.find("Update servers: https://updates.example.org\n"), std::string::npos)
        << named.out;
    EXPECT_EQ(named.out.find("No --server was given"), std::string::npos) << named.out;
    // With a server given, standard error stays empty.
    EXPECT_EQ(named.err, "");
}

// Splits on '\n' with getline and keeps, in order, the lines that begin with start; used to pick
// the "Removed " lines out of the command's output.
std::vector<std::string> linesStartingWith(const std::string& text, std::string_view start) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(start)) {
            lines.push_back(line);
        }
    }
    return lines;
}

// What a publish removes from the tree was there for a reason once (an
// admin's notes, when --out named the wrong folder): each file is named on
// standard output, with their count, and nothing else is said when nothing
// goes.
TEST_F(PublishTest, NamesEveryFileItRemovesFromTheTree) {
    // --server is given so that no warning appears on standard error, which each row checks to be
    // empty.
    const std::vector<std::string> command = {
        "--game", game.string(), "--launcher", launcher.string(),
        "--out",  tree.string(), "--server",   "http://127.0.0.1:8787"};
    struct Case {
        const char* name;
        std::function<void(PublishTest&)> prepare;
        std::vector<std::string> removed;  // below the tree
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](PublishTest&) {}, {}},
        {"a game file gone and an admin's notes",
         [](PublishTest& t) {
             fs::remove(t.game / "addons" / "ai.pbo");
             // Files the game folder never held, one of them nested, must be removed and named
             // too.
             writeFile(t.remoteRoot() / "DZKestrelmor" / "notes.txt", "do not lose me");
             writeFile(t.remoteRoot() / "DZKestrelmor" / "old" / "a.pbo", "old");
         },
         {"dayz/DZKestrelmor/addons/ai.pbo", "dayz/DZKestrelmor/notes.txt",
          "dayz/DZKestrelmor/old/a.pbo"}},
        {"a folder of game files gone",
         [](PublishTest& t) { fs::remove_all(t.game / "addons" / "sub"); },
         {"dayz/DZKestrelmor/addons/sub/deep/weapons.pbo"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove_all(tree);
        fs::remove_all(game);
        writeFiles(game, sampleGameFiles());
        // The first run builds the tree; only the second run's output is checked.
        ASSERT_EQ(runCommand(publishCommand, command).exitCode, 0);
        row.prepare(*this);

        const auto result = runCommand(publishCommand, command);
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        std::vector<std::string> expected;
        for (const std::string& file : row.removed) {
            expected.push_back("Removed " + file);
            EXPECT_FALSE(fs::exists(tree / file)) << file;
        }
        // The summary counts the files and switches to the singular for one, as in "Removed 3
        // files from <tree> that <game> no longer holds"; it is absent when nothing was removed,
        // so "nothing changed" expects no Removed line at all.
        if (!row.removed.empty()) {
            const std::size_t count = row.removed.size();
            expected.push_back("Removed " + std::to_string(count) +
                               (count == 1 ? " file from " : " files from ") + tree.string() +
                               " that " + game.string() + " no longer holds");
        }
        EXPECT_EQ(linesStartingWith(result.out, "Removed "), expected) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

// A links file the launcher would misread is bad usage: refused with its
// line before anything is published.
TEST_F(PublishTest, RefusesALinksFileNamingItsLine) {
    struct Case {
        const char* name;
        std::string text;
        int exitCode;
        std::string named;  // "line N, 'text'" of the refusal
    };
    // A refused links file is a usage error with exit code 2, and the refusal names the line
    // number and its text.
    const std::vector<Case> cases = {
        {"good file", "#SITE\nhttps://k.example/\n#SERVERRP\n192.0.2.7\n2302\n@a;@b\n", 0, ""},
        {"bad section", "#SITE\nhttps://k.example/\n#SERVERS\n", 2, "line 3, '#SERVERS'"},
        {"missing port", "#SERVERRP\n192.0.2.7\n\n#SITE\nhttps://k.example/\n", 2,
         "line 2, '192.0.2.7'"},
        {"port not a number", "#SERVERRP\r\n192.0.2.7\r\nport\r\n", 2, "line 3, 'port'"},
        {"port 70000", "#SERVERRP\n192.0.2.7\n70000\n", 2, "line 3, '70000'"},
        {"hello world", "hello world", 2, "line 1, 'hello world'"},
    };
    const fs::path links = folder.path() / "links.txt";
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove_all(tree);
        writeFile(links, row.text);
        const auto result =
            runCommand(publishCommand, {"--game", game.string(), "--launcher", launcher.string(),
                                        "--out", tree.string(), "--server", "http://127.0.0.1:8787",
                                        "--links", links.string()});
        EXPECT_EQ(result.exitCode, row.exitCode) << result.out << result.err;
        if (row.exitCode == 0) {
            // The good file is published as news.txt with CRLF line ends.
            EXPECT_EQ(readFile(remoteRoot() / "news.txt"), withCrLfLineEnds(row.text));
            continue;
        }
        EXPECT_NE(result.err.find("the links file '" + links.string() +
                                  "' is not one the "
                                  "launcher reads as meant: " +
                                  row.named + ": "),
                  std::string::npos)
            << result.err;
        // The tree folder must not exist at all: the refusal comes before anything is created.
        EXPECT_FALSE(fs::exists(tree)) << "something was published";
    }

    // Called as a library, the publish refuses it too.
    writeFile(links, "hello world\n");
    // The same refusal through publishTree, with the same line named in result.error.
    auto publish = request();
    publish.linksFile = links;
    const PublishResult result = publishTree(publish);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("line 1, 'hello world'"), std::string::npos) << result.error;
    EXPECT_FALSE(fs::exists(remoteRoot() / "latest.txt"));
}

TEST(PublishTextTest, LinksFileGetsCrLfLineEnds) {
    // The empty text stays empty, a final line without an end gets CRLF, an existing CRLF is not
    // doubled, and blank lines are kept.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"a", "a\r\n"},
        {"a\n", "a\r\n"},
        {"a\r\n", "a\r\n"},
        {"a\nb\r\n\nc", "a\r\nb\r\n\r\nc\r\n"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(withCrLfLineEnds(input), expected) << "for \"" << input << "\"";
    }
}

TEST(PublishCommandTest, UsageErrorsAndHelp) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* expected;  // in the output or the error text
    };
    // Exit codes: 0 for help, 2 for bad arguments, 1 for a failure found while publishing, such as
    // a missing game folder.
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Usage: kestrel publish"},
        {{"--launcher", "l", "--out", "t"}, 2, "--game is required"},
        {{"--game", "g", "--launcher", "l"}, 2, "--out is required"},
        {{"--game"}, 2, "needs a value"},
        {{"--colour", "red"}, 2, "unknown option '--colour'"},
        // The same bad address is bad usage for sync too.
        {{"--game", "g", "--launcher", "l", "--out", "t", "--server", "127.0.0.1:1"}, 2, "http://"},
        {{"--game", "/nonexistent/dayz", "--launcher", "/etc/hostname", "--out", "/tmp/x"},
         1,
         "does not exist"},
    };
    for (const auto& row : cases) {
        const auto result = runCommand(publishCommand, row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.out << result.err;
        // Help goes to one stream and errors to the other, so both are searched together.
        EXPECT_NE((result.out + result.err).find(row.expected), std::string::npos)
            << "expected \"" << row.expected << "\" in:\n"
            << result.out << result.err;
    }
}

}  // namespace

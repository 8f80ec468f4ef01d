// kestrel keygen, publish --signing-key and sync --public-key, end to end
// in-process: the key files, the signed tree as written to disk, and a sync
// that takes only what the key vouches for.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "patcher/digest/file_digest.hpp"
#include "patcher/patcher.hpp"
#include "patcher/release/release_key.hpp"
#include "patcher/release/signed_release.hpp"
#include "patcher/tree/checksum_list.hpp"
#include "patcher/tree/patch_info.hpp"
#include "support/environment.hpp"
#include "support/test_files.hpp"
#include "support/test_http_server.hpp"
#include "support/tool_fixture.hpp"
#include "tools/publish.hpp"
#include "tools/release_signing.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Each test gets a fresh temporary folder, its own LOCALAPPDATA and a new key made in SetUp. A
// local HTTP server serves the tree folder, so whatever publish writes there is what sync and
// inspect fetch next. The tree itself does not exist until a test publishes.
class SigningTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sync keeps its accepted-release state under LOCALAPPDATA. Pointing it inside the
        // temporary folder lets tests read that state from appdata/DayZ, and no test sees
        // another's state.
        environment.set("LOCALAPPDATA", (folder.path() / "appdata").string());
        writeFiles(folder.path() / "source", sampleGameFiles());
        writeFile(folder.path() / "launcher", "launcher bytes");
        writeFile(folder.path() / "links.txt", "#SITE\nhttps://example.org/\n");
        // Keygen runs before every test. The ASSERT stops the test here if it fails, so no later
        // step runs without a key.
        const CommandOutput made = runCommand(keygenCommand, {keyFile.string()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        // The first line keygen prints is the public key text. Tests pass it to --public-key and
        // compare it with the .pub file and the state records.
        publicKey = made.out.substr(0, made.out.find('\n'));
        // Publishing into tree after this call is visible to the server at once, with no restart.
        server.serveFolder(tree);
    }

    // Writes into the served tree; tests that need another folder call publishTo directly.
    CommandOutput publish(std::vector<std::string> extra = {}) { return publishTo(tree, extra); }

    // The fixed options come first and extra is appended after them, so a test only adds the
    // signing options it is about.
    CommandOutput publishTo(const fs::path& out, std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"--game",     (folder.path() / "source").string(),
                                              "--launcher", (folder.path() / "launcher").string(),
                                              "--out",      out.string(),
                                              "--server",   server.base(),
                                              "--links",    (folder.path() / "links.txt").string()};
        // Appending keeps the base options in place, so every case differs only in its extra
        // arguments.
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return runCommand(publishCommand, arguments);
    }

    // Short pauses and polls keep a sync that finds no acceptable server from slowing the test.
    // The 5 second stall limit bounds a sync that hangs.
    CommandOutput sync(std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"--game", game.string(), "--patch-server",
                                              server.base()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        SyncTimings timings;
        timings.stallLimit = 5s;
        timings.retryPause = 1ms;
        timings.reportPoll = 5ms;
        timings.displayInterval = 5ms;
        // The lambda captures timings by reference; runCommand runs it before this function
        // returns, while timings is still alive.
        return runCommand([&](std::span<const std::string> args,
                              Console& console) { return syncCommand(args, console, timings); },
                          arguments);
    }

    // Publish writes its files under a dayz folder of the output, which the server offers as
    // /dayz/....
    fs::path remoteRoot() const { return tree / "dayz"; }

    TemporaryFolder folder;
    EnvironmentOverride environment;
    // Members are initialised in declaration order, so folder must stay declared before keyFile,
    // tree and game, whose initialisers read folder.path().
    fs::path keyFile = folder.path() / "keys" / "community.key";
    fs::path tree = folder.path() / "tree";
    fs::path game = folder.path() / "DayZ Server";
    // Filled in by SetUp from keygen's output.
    std::string publicKey;
    // Declared last, so it is destroyed first and stops serving before the temporary folder is
    // removed.
    TestHttpServer server;
};

TEST_F(SigningTest, KeygenKeepsThePrivateKeyToItsFileAndPrintsThePublicOne) {
    // The printed text must parse as a release key, or every --public-key in the other tests would
    // be a usage error.
    EXPECT_TRUE(releaseKeyFromText(publicKey).has_value()) << publicKey;
    // The .pub file holds exactly the printed line plus a newline.
    EXPECT_EQ(readFile(publicKeyFileOf(keyFile)), publicKey + "\n");
    const std::string secret = readFile(keyFile);
    EXPECT_NE(secret.find("BEGIN PRIVATE KEY"), std::string::npos);

    // A second keygen never replaces the key; nothing of it is printed.
    const CommandOutput again = runCommand(keygenCommand, {keyFile.string()});
    // An existing key is a failure (exit 1), and the key file is left byte for byte as it was.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
    EXPECT_EQ(readFile(keyFile), secret);
    // A wrong argument count, none or two, is bad usage (exit 2), not a failure.
    EXPECT_EQ(runCommand(keygenCommand, {}).exitCode, 2);
    EXPECT_EQ(runCommand(keygenCommand, {"a", "b"}).exitCode, 2);

    const CommandOutput published = publish({"--signing-key", keyFile.string()});
    ASSERT_EQ(published.exitCode, 0) << published.err;
    // Neither the refused keygen nor a signed publish may print anything marked PRIVATE on either
    // stream.
    for (const CommandOutput* output : {&again, &published}) {
        EXPECT_EQ(output->out.find("PRIVATE"), std::string::npos);
        EXPECT_EQ(output->err.find("PRIVATE"), std::string::npos);
    }
    // Every regular file of the published tree is scanned, so no part of the private key reaches
    // what the server offers.
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(readFile(entry.path()).find("PRIVATE"), std::string::npos) << entry.path();
        }
    }
}

// Anything at either name of the pair stops keygen before it makes a key:
// nothing is overwritten, no link is followed.
TEST_F(SigningTest, KeygenRefusesAnythingAtEitherName) {
    // Links point at this file outside the key folder; if keygen followed a link, its content
    // would change, and the check near the end of each case catches that.
    const fs::path target = folder.path() / "elsewhere.txt";
    struct Case {
        std::string name;
        std::function<void(const fs::path& key)> plant;
    };
    const std::vector<Case> cases = {
        {"an existing KEY.pub",
         [](const fs::path& key) { writeFile(publicKeyFileOf(key), "old"); }},
        {"a link at KEY", [&](const fs::path& key) { fs::create_symlink(target, key); }},
        {"a link at KEY.pub",
         [&](const fs::path& key) { fs::create_symlink(target, publicKeyFileOf(key)); }},
        {"a dangling link at KEY.pub",
         [&](const fs::path& key) {
             fs::create_symlink(folder.path() / "nowhere", publicKeyFileOf(key));
         }},
    };
    // Each case starts from an empty planted folder and rewrites target, so one case's leftovers
    // cannot pass or fail the next.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const fs::path keys = folder.path() / "planted";
        fs::remove_all(keys);
        fs::create_directories(keys);
        writeFile(target, "the admin's file");
        const fs::path key = keys / "new.key";
        row.plant(key);
        // Links are recorded as "link" without being followed. This avoids reading through the
        // dangling one, and a link replaced by a file shows as a change.
        std::set<std::string> before;
        for (const auto& entry : fs::directory_iterator(keys)) {
            before.insert(
                entry.path().filename().string() + " " +
                (fs::is_symlink(entry.symlink_status()) ? "link" : readFile(entry.path())));
        }
        // Every row plants something, so every row expects refusal: exit 1, the "exists already"
        // message and no public key printed.
        const CommandOutput made = runCommand(keygenCommand, {key.string()});
        EXPECT_EQ(made.exitCode, 1);
        EXPECT_NE(made.err.find("exists already"), std::string::npos) << made.err;
        EXPECT_EQ(made.out, "") << "no key is made";
        std::set<std::string> after;
        for (const auto& entry : fs::directory_iterator(keys)) {
            after.insert(
                entry.path().filename().string() + " " +
                (fs::is_symlink(entry.symlink_status()) ? "link" : readFile(entry.path())));
        }
        EXPECT_EQ(after, before) << "nothing is made or overwritten";
        EXPECT_EQ(readFile(target), "the admin's file");
        // The dangling link points at a name that does not exist. If keygen had written through
        // the link, that name would now exist.
        EXPECT_FALSE(fs::exists(folder.path() / "nowhere"));
    }
}

TEST_F(SigningTest, KeygenMakesThePrivateKeyFileOwnerOnly) {
    // The permissions must be exactly owner read and write; any group or other bit fails the
    // comparison.
    EXPECT_EQ(fs::status(keyFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SigningTest, ASignedTreeBindsEveryFileAndCountsItsReleases) {
    // With --expires 30 the signed expiry is about 30 days ahead; the checks below allow a day
    // either side.
    ASSERT_EQ(publish({"--signing-key", keyFile.string(), "--expires", "30"}).exitCode, 0);
    const std::string text = readFile(remoteRoot() / "latest.txt");
    std::optional<PatchInfo> info = parsePatchInfo(text);
    ASSERT_TRUE(info);
    // An empty string from releaseKeysProblem is what a well-formed signed patch info gives here.
    EXPECT_EQ(releaseKeysProblem(*info), "");
    // The key is new from SetUp, so its first release is 1.
    EXPECT_EQ(info->release, "1");
    // latest.txt binds the launcher, the checksum list and news.txt (published from the links
    // file) by their SHA-256. Changing any of them breaks the signature, since it covers those
    // hashes.
    EXPECT_EQ(info->launcherSha256, sha256Hex("launcher bytes"));
    EXPECT_EQ(info->checksumsSha256, sha256Hex(readFile(remoteRoot() / "checksums.txt")));
    EXPECT_EQ(info->linksSha256, sha256Hex(readFile(remoteRoot() / "news.txt")));
    const auto expires = utcTimeOf(info->expires);
    ASSERT_TRUE(expires) << info->expires;
    EXPECT_GT(*expires, std::chrono::system_clock::now() + std::chrono::days(29));
    EXPECT_LT(*expires, std::chrono::system_clock::now() + std::chrono::days(31));

    // The last line signs every byte before it; latest.txt.sig, for
    // launchers that read only that file, signs the whole file.
    const std::string key = *releaseKeyFromText(publicKey);
    // signatureLine rebuilds the exact last line from the signature. Removing its length from the
    // end leaves the bytes the inline signature covers.
    const std::string line = signatureLine(info->signature);
    ASSERT_TRUE(text.ends_with(line)) << text;
    const std::string signedText = text.substr(0, text.size() - line.size());
    // The decoded signature must have exactly releaseSignatureBytes bytes, or base64Bytes gives
    // nothing.
    const auto inlineSignature = base64Bytes(info->signature, releaseSignatureBytes);
    ASSERT_TRUE(inlineSignature) << info->signature;
    EXPECT_TRUE(signatureVerifies(key, signedText, *inlineSignature));
    // One appended space makes verification fail, so the signature covers the exact bytes and not
    // a looser reading of them.
    EXPECT_FALSE(signatureVerifies(key, signedText + " ", *inlineSignature));
    const auto signature = signatureFromFileText(readFile(remoteRoot() / "latest.txt.sig"));
    ASSERT_TRUE(signature);
    // The .sig file signs the whole of latest.txt, its signature line included.
    EXPECT_TRUE(signatureVerifies(key, text, *signature));
    EXPECT_FALSE(signatureVerifies(key, text + " ", *signature));

    // Each checksum entry must match the SHA-256 of the source file, and there is one entry per
    // sample file.
    const std::vector<ChecksumEntry> entries =
        parseChecksumList(readFile(remoteRoot() / "checksums.txt"));
    ASSERT_EQ(entries.size(), sampleGameFiles().size());
    for (const ChecksumEntry& entry : entries) {
        std::string relative = entry.path;
        // Entry paths may use backslashes, so they are turned into '/' before the source file is
        // found.
        std::replace(relative.begin(), relative.end(), '\\', '/');
        EXPECT_EQ(entry.sha256, sha256Hex(readFile(folder.path() / "source" / relative)))
            << entry.path;
    }

    // Each publish is one release higher; a lower one would be refused by
    // launchers that took the last, so publish refuses it too.
    ASSERT_EQ(publish({"--signing-key", keyFile.string()}).exitCode, 0);
    // With no --release, publish takes the next number: 1 then 2.
    EXPECT_EQ(parsePatchInfo(readFile(remoteRoot() / "latest.txt"))->release, "2");
    // --release may jump ahead, from 2 to 40.
    ASSERT_EQ(publish({"--signing-key", keyFile.string(), "--release", "40"}).exitCode, 0);
    EXPECT_EQ(parsePatchInfo(readFile(remoteRoot() / "latest.txt"))->release, "40");
    // 39 is below 40 and is refused with exit 1; the check after it shows latest.txt still says
    // 40.
    const CommandOutput lower = publish({"--signing-key", keyFile.string(), "--release", "39"});
    EXPECT_EQ(lower.exitCode, 1);
    EXPECT_NE(lower.err.find("release 39 is not above release 40"), std::string::npos) << lower.err;
    EXPECT_EQ(parsePatchInfo(readFile(remoteRoot() / "latest.txt"))->release, "40");
}

// Every file of a tree by its path below it, with its content.
std::map<std::string, std::string> treeFiles(const fs::path& tree) {
    // Keyed by the path relative to the tree with '/' separators. A missing tree gives an empty
    // map, so a refused publish into a new folder compares empty with empty.
    std::map<std::string, std::string> files;
    if (fs::exists(tree)) {
        for (const auto& entry : fs::recursive_directory_iterator(tree)) {
            if (entry.is_regular_file()) {
                files[entry.path().lexically_relative(tree).generic_string()] =
                    readFile(entry.path());
            }
        }
    }
    return files;
}

std::string releaseOf(const fs::path& tree) {
    // "none" stands for a latest.txt that parsePatchInfo does not accept.
    const auto info = parsePatchInfo(readFile(tree / "dayz" / "latest.txt"));
    return info ? info->release : "none";
}

// The key remembers the highest release it signed: a release not above it
// is refused before the tree is touched, in the same tree or a new one, and
// the default number goes on from it.
TEST_F(SigningTest, ReleasesSignedWithAKeyOnlyGoUp) {
    // The rows run in order and share the key's record, so each successful row raises the bar for
    // the ones after it.
    ASSERT_EQ(publish({"--signing-key", keyFile.string(), "--release", "5"}).exitCode, 0);
    const fs::path newTree = folder.path() / "new tree";
    struct Case {
        std::string name;
        fs::path out;
        std::vector<std::string> release;  // the --release option, if any
        std::string published;             // "": refused
        std::string said;
    };
    // Trace from 5: 4 and 5 are refused in the same tree. 3 and 5 are refused in a new folder,
    // whose empty tree says nothing, so only the key decides. The default goes on to 6 there, then
    // 7 in the old tree that still says 5. Then 9 in the new folder, after which 9 in the old tree
    // is refused.
    const std::vector<Case> cases = {
        {"lower, same tree", tree, {"--release", "4"}, "", "release 4 is not above release 5"},
        {"equal, same tree", tree, {"--release", "5"}, "", "release 5 is not above release 5"},
        {"lower, new folder", newTree, {"--release", "3"}, "", "the highest signed with this key"},
        {"equal, new folder", newTree, {"--release", "5"}, "", "Give --release 6 or higher"},
        {"default, new folder", newTree, {}, "6", "Signed as release 6, no expiry"},
        {"default, the old tree behind", tree, {}, "7", "Signed as release 7"},
        {"higher", newTree, {"--release", "9"}, "9", "Signed as release 9"},
        {"equal to the other tree's, which the key signed since",
         tree,
         {"--release", "9"},
         "",
         "release 9 is not above release 9"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Snapshot taken before the publish, so a refused row can show the tree is untouched.
        const auto before = treeFiles(row.out);
        std::vector<std::string> extra = {"--signing-key", keyFile.string()};
        extra.insert(extra.end(), row.release.begin(), row.release.end());
        const CommandOutput published = publishTo(row.out, extra);
        // The expected words may come on either stream, so both are searched together.
        const std::string said = published.out + published.err;
        EXPECT_NE(said.find(row.said), std::string::npos) << said;
        if (row.published.empty()) {
            EXPECT_EQ(published.exitCode, 1);
            EXPECT_EQ(treeFiles(row.out), before) << "nothing of the tree is touched";
        } else {
            EXPECT_EQ(published.exitCode, 0) << published.err;
            EXPECT_EQ(releaseOf(row.out), row.published);
        }
    }
    // Another key keeps its own count.
    const fs::path otherKey = folder.path() / "keys" / "other.key";
    ASSERT_EQ(runCommand(keygenCommand, {otherKey.string()}).exitCode, 0);
    ASSERT_EQ(publishTo(folder.path() / "third", {"--signing-key", otherKey.string()}).exitCode, 0);
    EXPECT_EQ(releaseOf(folder.path() / "third"), "1");
}

// The record beside the key missing or damaged: one readable copy is
// enough; none leaves the highest release unknown and nothing is signed.
TEST_F(SigningTest, TheKeysRecordMissingOrDamaged) {
    // The record and its copy sit beside the key, each holding a line of the public key, a space
    // and the highest release signed.
    const fs::path record = keyFile.string() + ".releases";
    const fs::path copy = keyFile.string() + ".releases.copy";
    struct Case {
        std::string name;
        std::optional<std::string> record;  // none: missing
        std::optional<std::string> copy;
        std::string published;  // in a new folder; "": refused
        std::string said;
    };
    // Release 5 in the record's format, so a readable copy leads to 6.
    const std::string line = publicKey + " 5\n";
    // An empty said matches any output, so those rows check only the number. With no readable copy
    // at all the key's highest is unknown and publish refuses; with both missing it starts from 1.
    const std::vector<Case> cases = {
        {"both missing (a key of an older kestrel)", std::nullopt, std::nullopt, "1", ""},
        {"the copy missing", line, std::nullopt, "6", ""},
        {"the record missing", std::nullopt, line, "6", ""},
        {"the record garbage", "five\n", line, "6", "kept aside"},
        {"the copy empty (a write cut short)", line, "", "6", "holds no release"},
        {"both garbage", "five\n", "\x01\x02", "", "highest one is not known"},
        {"both empty", "", "", "", "move " + record.string() + " and its copy aside"},
    };
    // Each row publishes into a new folder, so no tree's own latest.txt plays a part; only the
    // record and its copy decide.
    int number = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A successful row rewrites both files, so both are removed before the next row plants its
        // own.
        for (const fs::path& file : {record, copy}) {
            fs::remove(file);
        }
        // Files with ".damaged-" in their names, left by earlier rows, are removed so each row
        // starts with only what it plants.
        for (const auto& entry : fs::directory_iterator(keyFile.parent_path())) {
            if (entry.path().filename().string().find(".damaged-") != std::string::npos) {
                fs::remove(entry.path());
            }
        }
        if (row.record) {
            writeFile(record, *row.record);
        }
        if (row.copy) {
            writeFile(copy, *row.copy);
        }
        const fs::path out = folder.path() / ("tree " + std::to_string(++number));
        const CommandOutput published = publishTo(out, {"--signing-key", keyFile.string()});
        EXPECT_NE(published.err.find(row.said), std::string::npos) << published.err;
        if (row.published.empty()) {
            EXPECT_EQ(published.exitCode, 1);
            EXPECT_FALSE(fs::exists(out)) << "nothing is written";
            // Only rows that plant both files are refused, so row.record always holds a value
            // here; the record must be left as planted.
            EXPECT_EQ(readFile(record), *row.record) << "the record is left as it was";
            continue;
        }
        ASSERT_EQ(published.exitCode, 0) << published.err;
        EXPECT_EQ(releaseOf(out), row.published);
        // After a successful publish both the record and its copy hold the release just signed.
        EXPECT_EQ(readFile(record), publicKey + " " + row.published + "\n");
        EXPECT_EQ(readFile(copy), readFile(record));
    }
}

// The expiry signed is printed; a sync warns of it in the last 7 days, at
// every run, and says nothing before.
TEST_F(SigningTest, AnExpirySoonIsSaidByPublishAndSync) {
    // 3 days is inside the 7-day warning window and 30 is outside it.
    for (const auto& [days, warned] : {std::pair{"3", true}, std::pair{"30", false}}) {
        SCOPED_TRACE(days);
        const CommandOutput published =
            publish({"--signing-key", keyFile.string(), "--expires", days});
        ASSERT_EQ(published.exitCode, 0) << published.err;
        const std::string expires = parsePatchInfo(readFile(remoteRoot() / "latest.txt"))->expires;
        // Publish prints the same expiry text that latest.txt signs, after ", expires ".
        EXPECT_NE(published.out.find(", expires " + expires + "\n"), std::string::npos)
            << published.out;
        // Two runs, since the warning is given on every sync, not only the first.
        for (int run = 0; run < 2; ++run) {
            const CommandOutput synced = sync({"--public-key", publicKey});
            EXPECT_EQ(synced.exitCode, 0) << synced.err;
            EXPECT_EQ(synced.err.find("expires at " + expires) != std::string::npos, warned)
                << synced.err;
        }
    }
}

TEST_F(SigningTest, InspectPrintsWhatATreeSaysAndWhetherItVerifies) {
    ASSERT_EQ(
        publish({"--signing-key", keyFile.string(), "--release", "7", "--expires", "3"}).exitCode,
        0);
    // Release 7 expiring in 3 days, so inspect's "in about 3 days" and its release line are known.
    const PatchInfo info = *parsePatchInfo(readFile(remoteRoot() / "latest.txt"));
    const fs::path otherKey = folder.path() / "keys" / "other.key";
    ASSERT_EQ(runCommand(keygenCommand, {otherKey.string()}).exitCode, 0);
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        int exitCode;
        std::vector<std::string> said;  // on standard output or error
    };
    // Exit codes follow the rest of the tool: 0 read and verified, 1 unreadable or not verified, 2
    // bad usage. The launcher's 14 bytes is the length of "launcher bytes".
    const std::vector<Case> cases = {
        {"without a key",
         {server.base()},
         0,
         {"Release: 7\n", "Expires: " + info.expires + ", in about 3 days\n",
          "Update servers: " + server.base() + "\n",
          "Launcher: MD5 " + info.launcherDigest + ", SHA-256 " + sha256Hex("launcher bytes") +
              ", 14 bytes\n",
          "/dayz/checksums.txt, 5 files, "}},
        {"with the key's .pub file",
         {server.base(), "--public-key", publicKeyFileOf(keyFile).string()},
         0,
         {"Release: 7\n", "Signature: the last line of latest.txt\n",
          "Verified: yes, with the release key " + publicKey +
              " (the signature line of latest.txt)\n"}},
        {"with another key",
         {server.base(), "--public-key", publicKeyFileOf(otherKey).string()},
         1,
         {"Verified: no", "the signature does not match"}},
        {"no tree there",
         {server.base() + "/nothing"},
         1,
         {"kestrel inspect: " + server.base() + "/nothing/dayz/latest.txt"}},
        {"no server", {}, 2, {"SERVER is required"}},
        {"a malformed address", {"ftp://example.org"}, 2, {"kestrel inspect: "}},
        {"a malformed key", {server.base(), "--public-key", "abc"}, 2, {"--public-key takes"}},
        {"help", {"--help"}, 0, {"Exit codes:"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const CommandOutput inspected = runCommand(inspectCommand, row.arguments);
        EXPECT_EQ(inspected.exitCode, row.exitCode) << inspected.out << inspected.err;
        // Each expected part must appear somewhere in standard output or error; order is not
        // checked.
        for (const std::string& part : row.said) {
            EXPECT_NE((inspected.out + inspected.err).find(part), std::string::npos)
                << "expected '" << part << "' in:\n"
                << inspected.out << inspected.err;
        }
    }

    // A checksum list that is not the one signed.
    writeFile(remoteRoot() / "checksums.txt", readFile(remoteRoot() / "checksums.txt") +
                                                  "extra.pbo\t1\t" + std::string(32, 'a') + "\n");
    const CommandOutput changed =
        runCommand(inspectCommand, {server.base(), "--public-key", publicKey});
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_NE(changed.err.find("the one the signed patch info names"), std::string::npos)
        << changed.err;
}

// A tree signed by an older kestrel: latest.txt without its signature
// line, the signature in latest.txt.sig alone.
void makeOlderSignedTree(const fs::path& remoteRoot, const fs::path& keyFile) {
    std::string error;
    // load reports through error why the key could not be read.
    const auto signer = ReleaseSigner::load(keyFile, error);
    ASSERT_TRUE(signer) << error;
    PatchInfo info = *parsePatchInfo(readFile(remoteRoot / "latest.txt"));
    // With no signature, patchInfoText writes no signature line, so the .sig file alone must vouch
    // for the new text.
    info.signature.clear();
    const std::string text = patchInfoText(info);
    writeFile(remoteRoot / "latest.txt", text);
    writeFile(remoteRoot / "latest.txt.sig", signer->signatureFileText(text));
}

// Sync and inspect take the signature line first and never read
// latest.txt.sig beside it, which a cache may hold from another release;
// a tree signed before the line existed still verifies by latest.txt.sig.
TEST_F(SigningTest, TheSignatureLineComesFirstAndOlderTreesStillVerify) {
    // Release 4's .sig is kept to be planted later as a stale or wrong signature.
    ASSERT_EQ(publish({"--signing-key", keyFile.string(), "--release", "4"}).exitCode, 0);
    const std::string release4Signature = readFile(remoteRoot() / "latest.txt.sig");
    ASSERT_EQ(publish({"--signing-key", keyFile.string()}).exitCode, 0);
    // Release 5's latest.txt now sits beside release 4's .sig. Sync still succeeds and records 5,
    // because the signature line is checked and the .sig is not read.
    writeFile(remoteRoot() / "latest.txt.sig", release4Signature);
    const CommandOutput synced = sync({"--public-key", publicKey});
    EXPECT_EQ(synced.exitCode, 0) << synced.err;
    const fs::path state = folder.path() / "appdata" / "DayZ" / std::string(releaseStateFileName);
    // highestAcceptedRelease reads sync's state for this public key.
    EXPECT_EQ(highestAcceptedRelease(state, publicKey), 5u);
    const CommandOutput inspected =
        runCommand(inspectCommand, {server.base(), "--public-key", publicKey});
    EXPECT_EQ(inspected.exitCode, 0) << inspected.err;
    EXPECT_NE(inspected.out.find("(the signature line of latest.txt)"), std::string::npos)
        << inspected.out;

    // An older tree of release 6: only latest.txt.sig vouches for it.
    ASSERT_EQ(publish({"--signing-key", keyFile.string()}).exitCode, 0);
    // Release 6 rewritten in the older form; the .sig file is its only signature.
    makeOlderSignedTree(remoteRoot(), keyFile);
    const CommandOutput olderSynced = sync({"--public-key", publicKey});
    EXPECT_EQ(olderSynced.exitCode, 0) << olderSynced.err;
    EXPECT_EQ(highestAcceptedRelease(state, publicKey), 6u);
    const CommandOutput olderInspected =
        runCommand(inspectCommand, {server.base(), "--public-key", publicKey});
    EXPECT_EQ(olderInspected.exitCode, 0) << olderInspected.err;
    for (const std::string& said : std::vector<std::string>{
             "Signature: latest.txt.sig",
             "Verified: yes, with the release key " + publicKey + " (latest.txt.sig)\n"}) {
        EXPECT_NE(olderInspected.out.find(said), std::string::npos) << olderInspected.out;
    }

    // Its latest.txt.sig damaged: nothing else vouches for it.
    writeFile(remoteRoot() / "latest.txt.sig", release4Signature);
    const CommandOutput refused = sync({"--public-key", publicKey});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("the signature does not match"), std::string::npos) << refused.err;
    EXPECT_EQ(runCommand(inspectCommand, {server.base(), "--public-key", publicKey}).exitCode, 1);
}

TEST_F(SigningTest, WithoutASigningKeyTheTreeIsWrittenAsBefore) {
    // No --signing-key: latest.txt is exactly the three plain lines, with no release, hashes or
    // signature line, and no .sig is written.
    ASSERT_EQ(publish().exitCode, 0);
    EXPECT_EQ(readFile(remoteRoot() / "latest.txt"),
              "launcher_md5 = " + fileDigestOfPath(folder.path() / "launcher") +
                  "\nlauncher_size = 14\nupdate_servers = " + server.base() + "\n");
    EXPECT_FALSE(fs::exists(remoteRoot() / "latest.txt.sig"));
    std::istringstream lines(readFile(remoteRoot() / "checksums.txt"));
    for (std::string line; std::getline(lines, line);) {
        // Each checksum line has exactly two tabs, that is three fields.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
    }
}

TEST_F(SigningTest, SyncWithAKeyTakesOnlyWhatTheKeyVouchesFor) {
    ASSERT_EQ(publish({"--signing-key", keyFile.string(), "--release", "3"}).exitCode, 0);

    // By the .pub file, and by its text.
    const CommandOutput synced = sync({"--public-key", publicKeyFileOf(keyFile).string()});
    EXPECT_EQ(synced.exitCode, 0) << synced.err;
    for (const auto& [relative, content] : sampleGameFiles()) {
        EXPECT_EQ(readFile(game / relative), content) << relative;
    }
    const fs::path state = folder.path() / "appdata" / "DayZ" / std::string(releaseStateFileName);
    // The state now holds 3 for this key; a later sync refuses anything lower.
    EXPECT_EQ(highestAcceptedRelease(state, publicKey), 3u);
    EXPECT_EQ(sync({"--public-key", publicKey}).exitCode, 0);

    // Another community's key: no server answers as far as the sync is
    // concerned, and standard error says why.
    const CommandOutput otherKey =
        runCommand(keygenCommand, {(folder.path() / "keys" / "other.key").string()});
    // The first stdout line of keygen is the public key, as in SetUp.
    const std::string other = otherKey.out.substr(0, otherKey.out.find('\n'));
    // A tree the key does not vouch for counts as no server answering: exit 1, the refusal named
    // by URL and the no-internet message.
    const CommandOutput refused = sync({"--public-key", other});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Refused " + server.base() +
                               "/dayz/latest.txt: the signature does not match"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find(std::string(noInternetMessage)), std::string::npos);

    // A replayed older release: a copy of release 4 served after release 5.
    ASSERT_EQ(publish({"--signing-key", keyFile.string(), "--release", "4"}).exitCode, 0);
    const fs::path release4 = folder.path() / "release 4";
    fs::copy(tree, release4, fs::copy_options::recursive);
    ASSERT_EQ(publish({"--signing-key", keyFile.string()}).exitCode, 0);
    ASSERT_EQ(sync({"--public-key", publicKey}).exitCode, 0);
    fs::remove_all(tree);
    // The copy of release 4 replaces the served tree. Its signature is valid, but sync accepted 5
    // already, so it refuses the older release.
    fs::rename(release4, tree);
    const CommandOutput replayed = sync({"--public-key", publicKey});
    EXPECT_EQ(replayed.exitCode, 1);
    EXPECT_NE(replayed.err.find("release 4 is older than release 5"), std::string::npos)
        << replayed.err;
}

TEST_F(SigningTest, BadSigningOptionsAreBadUsage) {
    // Each row is bad usage (exit 2): --release without a key, release 0, a release with a
    // trailing letter, and expiry 0 or negative.
    const std::vector<std::vector<std::string>> cases = {
        {"--release", "2"},
        {"--signing-key", keyFile.string(), "--release", "0"},
        {"--signing-key", keyFile.string(), "--release", "2x"},
        {"--signing-key", keyFile.string(), "--expires", "0"},
        {"--signing-key", keyFile.string(), "--expires", "-3"},
    };
    for (const auto& extra : cases) {
        SCOPED_TRACE(extra.back());
        EXPECT_EQ(publish(extra).exitCode, 2);
    }
    // Bad usage writes nothing, so the tree is still absent.
    EXPECT_FALSE(fs::exists(tree)) << "nothing is written";
    // Passing the .pub file is well-formed usage but the wrong kind of key, so it is a failure
    // (exit 1), not bad usage.
    const CommandOutput notAKey = publish({"--signing-key", publicKeyFileOf(keyFile).string()});
    EXPECT_EQ(notAKey.exitCode, 1);
    EXPECT_NE(notAKey.err.find("not an unencrypted Ed25519 private key"), std::string::npos);
    // Text that is not base64, or the key text with its first character dropped, is rejected as
    // bad usage.
    EXPECT_EQ(sync({"--public-key", "not base64"}).exitCode, 2);
    EXPECT_EQ(sync({"--public-key", publicKey.substr(1)}).exitCode, 2);
}

}  // namespace

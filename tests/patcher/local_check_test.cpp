/*
 * Exercises the local check that makes the game folder match the checksum list. A listed file that
 * is absent, or has another size or digest, is fetched; a good one is left alone; an unlisted file
 * or folder is deleted. Most tests publish a list on the fixture's server, prepare files under the
 * game folder, run a Patcher to its end, and then read back the folder, the report and the
 * server's request log. One test calls removeUnlistedFiles directly to see which entries the scan
 * found as regular files, and others cover links, special files, unsafe paths, the number of
 * hashing threads and a size-only check backed by a saved verification record.
 */
#include <gtest/gtest.h>

#include <set>

#include "patcher/check/local_check.hpp"
#include "patcher/check/verified_files.hpp"
#include "patcher/tree/files_in_progress.hpp"
#include "support/patcher_fixture.hpp"
#include "support/special_file.hpp"
#include "support/unopenable_file.hpp"

namespace {

class LocalCheckTest : public PatcherTest {};

TEST_F(LocalCheckTest, MirrorsTheGameFolderToTheList) {
    // big is exactly digestLimit bytes and below one byte shorter, so they sit on either side of
    // the limit; the flipped bits keep each size, so only a digest tells them from the published
    // files.
    const std::string big = contentOfSize(digestLimit, 1);
    const std::string belowLimit = contentOfSize(digestLimit - 1, 2);
    std::string bigTampered = big;
    bigTampered[digestLimit / 2] ^= 0x01;
    std::string belowTampered = belowLimit;
    belowTampered[0] ^= 0x01;
    publishGame(server, {{"absent.pbo", "absent"},
                         {"size.pbo", "the right size"},
                         {"big.pbo", big},
                         {"below.pbo", belowLimit},
                         {"good.pbo", "good"},
                         {"Data\\Case.pbo", "case"},
                         {"keep\\sub\\k.pbo", "kept"}});
    // Five bytes against the fourteen published, so the size alone catches it.
    writeFile(game / "size.pbo", "short");
    writeFile(game / "big.pbo", bigTampered);
    writeFile(game / "below.pbo", belowTampered);
    writeFile(game / "good.pbo", "good");
    writeFile(game / "data" / "case.pbo", "case");
    writeFile(game / "keep" / "sub" / "k.pbo", "kept");
    writeFile(game / "log.txt", "unlisted");
    writeFile(game / "deep" / "er" / "screen.png", "unlisted");
    std::filesystem::create_directories(game / "empty");
    // Folders that hold no listed file, empty or nested, are removed whole.
    std::filesystem::create_directories(game / "chain" / "x" / "y");
    // The running launcher is not listed and must survive the scan.
    writeFile(game / "Launcher.exe", "the running launcher");
    // Publishing the running launcher's own digest skips the launcher step, so the run goes on to
    // the game files.
    publishPatchInfo(server, md5Hex("the running launcher"), server.base());
    PatcherEnvironment withLauncher = environment();
    withLauncher.runningExecutable = game / "Launcher.exe";

    Patcher patcher(withLauncher);
    RunRecord record = runToEnd(patcher, false);
    EXPECT_EQ(record.status, UpdateStatus::Finished);
    EXPECT_EQ(record.message, filesUpdatedMessage);
    EXPECT_EQ(readFile(game / "absent.pbo"), "absent");
    EXPECT_EQ(readFile(game / "size.pbo"), "the right size");
    EXPECT_EQ(readFile(game / "below.pbo"), belowLimit)
        << "a file below the limit has its digest compared in every check";
    // EXPECT_TRUE keeps a failure from printing both strings of digestLimit bytes.
    EXPECT_TRUE(readFile(game / "big.pbo") == big)
        << "a file of the limit's size with no record of its verification is hashed";
    // good.pbo already matched, so it is never requested.
    EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/good.pbo"), 0);
    EXPECT_EQ(readFile(game / "Data" / "Case.pbo"), "case");
    EXPECT_FALSE(std::filesystem::exists(game / "data")) << "a name in another case is unlisted";
    EXPECT_EQ(readFile(game / "keep" / "sub" / "k.pbo"), "kept");
    EXPECT_EQ(readFile(game / "Launcher.exe"), "the running launcher");
    for (const char* gone : {"log.txt", "deep", "empty", "chain"}) {
        EXPECT_FALSE(std::filesystem::exists(game / gone)) << gone << " should be gone";
    }

    record = runToEnd(patcher, true);
    EXPECT_EQ(record.message, filesUpToDateMessage);
    // Seven listed files, all good after the first run; the unlisted launcher is not counted.
    EXPECT_EQ(patcher.filesDone.load(), 7u) << "every listed file found good";
    EXPECT_EQ(patcher.filesTotal.load(), 7u);
}

TEST_F(LocalCheckTest, TreatsADuplicatedPathAsTwoEntries) {
    server.setFile("/dayz/checksums.txt",
                   checksumLine("a.pbo", "alpha") + checksumLine("a.pbo", "alpha"));
    server.setFile("/dayz/DZKestrelmor/a.pbo", "alpha");

    Patcher patcher(environment());
    RunRecord record = runToEnd(patcher, false);
    EXPECT_EQ(record.message, filesUpdatedMessage);
    // Two entries give two downloads of the same path.
    EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/a.pbo"), 2) << "each entry is downloaded";
    EXPECT_EQ(patcher.filesDone.load(), 2u);

    record = runToEnd(patcher, false);
    EXPECT_EQ(record.message, filesUpToDateMessage) << "the file is listed, so it stays";
    EXPECT_EQ(patcher.filesDone.load(), 2u) << "and each entry is checked";
}

// The scan looks names up folder by folder: however a listed path is
// spelt, it keeps exactly the file it names and tells the check which
// entries it found as files.
TEST_F(LocalCheckTest, TheScanFindsEachListedFileByItsFolderAndName) {
    std::vector<ChecksumEntry> entries(7);
    // Index 3 has an empty first component, index 5 repeats index 1, and index 6 names no file on
    // disk, so those three stay unmarked.
    const char* listed[] = {"a.pbo",           "data\\b.pbo", "data/c.pbo",    "\\d.pbo",
                            "deep\\er\\e.pbo", "data\\b.pbo", "data\\gone.pbo"};
    for (std::size_t index = 0; index < entries.size(); ++index) {
        entries[index].path = listed[index];
    }
    // deep/x.pbo, deep/er/a.pbo and data/a.pbo reuse listed file names in other folders, so a
    // match must take the folder into account; d.pbo is not kept through "\\d.pbo".
    for (const char* file : {"a.pbo", "data/b.pbo", "data/c.pbo", "d.pbo", "deep/er/e.pbo",
                             "deep/x.pbo", "deep/er/a.pbo", "data/a.pbo"}) {
        writeFile(game / file, file);
    }
    // e.pbo is listed only under deep\\er, so this folder is unlisted and removed.
    std::filesystem::create_directories(game / "data" / "e.pbo");  // a folder at no listed name

    Patcher patcher(environment());
    // Called directly, without a run, to read the scan's marks: one byte per entry, in list order.
    const FolderScan scan = removeUnlistedFiles(patcher, game, entries);

    // The duplicate is found through the first spelling; what a path with an
    // empty first component would name is no listed file.
    EXPECT_EQ(scan.regularFile, (std::vector<std::uint8_t>{1, 1, 1, 0, 1, 0, 0}));
    // Collect the regular files left, as paths relative to the game folder with forward slashes.
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(game)) {
        if (entry.is_regular_file()) {
            left.insert(entry.path().lexically_relative(game).generic_string());
        }
    }
    EXPECT_EQ(left, (std::set<std::string>{"a.pbo", "data/b.pbo", "data/c.pbo", "deep/er/e.pbo"}));
    EXPECT_FALSE(std::filesystem::exists(game / "data" / "e.pbo"));
}

TEST_F(LocalCheckTest, NeverFollowsASymbolicLink) {
    // A folder outside the game folder that every link points into.
    const std::filesystem::path outside = temporary.path() / "outside";
    writeFile(outside / "secret.txt", "secret");
    // linkdir is an unlisted name; mods and linked.pbo are listed names.
    std::filesystem::create_directory_symlink(outside, game / "linkdir");
    std::filesystem::create_directory_symlink(outside, game / "mods");
    std::filesystem::create_symlink(outside / "secret.txt", game / "linked.pbo");
    publishGame(server, {{"linked.pbo", "published"}, {"mods\\x.pbo", "mod"}});

    Patcher patcher(environment());
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_EQ(record.status, UpdateStatus::Finished);
    EXPECT_EQ(readFile(outside / "secret.txt"), "secret");
    // Only secret.txt is left in the outside folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside),
                            std::filesystem::directory_iterator()),
              1)
        << "nothing written, nothing deleted outside the game folder";
    // The link at a listed name is replaced by a regular file with the published content, and the
    // folder link at mods by a real folder.
    EXPECT_FALSE(std::filesystem::is_symlink(game / "linked.pbo"));
    EXPECT_EQ(readFile(game / "linked.pbo"), "published");
    EXPECT_FALSE(std::filesystem::is_symlink(game / "mods"));
    EXPECT_EQ(readFile(game / "mods" / "x.pbo"), "mod");
    // symlink_status looks at the link itself, so this checks that the link is gone while its
    // target survives.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(game / "linkdir")))
        << "an unlisted link is removed as a link";
}

// A FIFO or socket at a listed name is no game file: opening it could block,
// so it is replaced, unopened, like a missing file, and nothing else moves.
TEST_F(LocalCheckTest, ReplacesASpecialFileAtAListedName) {
    publishGame(server, {{"a.pbo", "alpha"}, {"data\\b.pbo", "bravo"}, {"data\\s.pbo", "sierra"}});
    const std::set<std::string> expectedEntries = {"a.pbo", "data", "data/b.pbo", "data/s.pbo"};
    const auto entriesOfGame = [&] {
        std::set<std::string> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(game)) {
            // The runs' lock file stays in the game folder; no game file.
            if (entry.path().filename() != folderLockFileName) {
                entries.insert(entry.path().lexically_relative(game).generic_string());
            }
        }
        return entries;
    };
    for (const SpecialFileKind kind : {SpecialFileKind::Fifo, SpecialFileKind::Socket}) {
        const char* name = kind == SpecialFileKind::Fifo ? "a FIFO" : "a socket";
        // Each kind starts from a fresh game folder.
        std::filesystem::remove_all(game);
        writeFile(game / "a.pbo", "alpha");
        writeFile(game / "data" / "b.pbo", "bravo");
        makeSpecialFile(game / "data" / "s.pbo", kind);
        // Write times taken now show afterwards that the good files were not rewritten.
        const auto alphaTime = std::filesystem::last_write_time(game / "a.pbo");
        const auto bravoTime = std::filesystem::last_write_time(game / "data" / "b.pbo");
        // The server's log grows over the loop; only requests past this index belong to this run.
        const std::size_t requestsBefore = server.requestedPaths().size();

        Patcher patcher(environment());
        RunRecord record = runToEnd(patcher, false);
        EXPECT_EQ(record.status, UpdateStatus::Finished) << name;
        EXPECT_EQ(record.message, filesUpdatedMessage) << name;
        EXPECT_TRUE(record.reports.empty()) << name;
        // Reading a FIFO left in place would block the test.
        ASSERT_TRUE(std::filesystem::is_regular_file(
            std::filesystem::symlink_status(game / "data" / "s.pbo")))
            << name;
        EXPECT_EQ(readFile(game / "data" / "s.pbo"), "sierra") << name;
        std::vector<std::string> gameRequests;
        const std::vector<std::string> requested = server.requestedPaths();
        for (std::size_t index = requestsBefore; index < requested.size(); ++index) {
            if (requested[index].starts_with("/dayz/DZKestrelmor/")) {
                gameRequests.push_back(requested[index]);
            }
        }
        EXPECT_EQ(gameRequests, std::vector<std::string>{"/dayz/DZKestrelmor/data/s.pbo"})
            << name << ": only the special file is fetched";
        EXPECT_EQ(readFile(game / "a.pbo"), "alpha") << name;
        EXPECT_EQ(readFile(game / "data" / "b.pbo"), "bravo") << name;
        EXPECT_EQ(std::filesystem::last_write_time(game / "a.pbo"), alphaTime) << name;
        EXPECT_EQ(std::filesystem::last_write_time(game / "data" / "b.pbo"), bravoTime) << name;
        EXPECT_EQ(entriesOfGame(), expectedEntries) << name;

        // A second run on the same Patcher.
        record = runToEnd(patcher, false);
        EXPECT_EQ(record.message, filesUpToDateMessage) << name << ": the next run finds it good";
    }
}

TEST_F(LocalCheckTest, NeverTouchesWhatAnUnsafeListedPathNames) {
    // escape.txt lies outside the game folder, where an escaping path could reach it.
    writeFile(temporary.path() / "escape.txt", "keep");
    const std::string unsafeDigest = md5Hex("evil");
    // Four unsafe lines written by hand, each with size 4 and the digest of "evil", then one good
    // line.
    server.setFile("/dayz/checksums.txt", "..\\escape.txt\t4\t" + unsafeDigest +
                                              "\n\\abs-patcher-test.txt\t4\t" + unsafeDigest +
                                              "\nC:\\x.txt\t4\t" + unsafeDigest +
                                              "\nsub\\..\\..\\up.txt\t4\t" + unsafeDigest + "\n" +
                                              checksumLine("good.pbo", "good"));
    server.setFile("/dayz/DZKestrelmor/good.pbo", "good");
    // Content is served at the addresses an escaped path could reach, so any fetch would show in
    // the log.
    for (const char* remote : {"/dayz/escape.txt", "/dayz/DZKestrelmor/escape.txt"}) {
        server.setFile(remote, "evil");
    }

    Patcher patcher(environment());
    const RunRecord record = runToEnd(patcher, false, {true});

    ASSERT_EQ(record.reports.size(), 1u);
    // The report names the first three refused entries and counts the rest: four unsafe lines, so
    // "... and 1 more."
    EXPECT_EQ(record.reports[0], std::string(notCheckedHeading) +
                                     "\n..\\escape.txt (Error: unsafe path)"
                                     "\n\\abs-patcher-test.txt (Error: unsafe path)"
                                     "\nC:\\x.txt (Error: unsafe path)\n\n... and 1 more.");
    EXPECT_EQ(record.message, filesUpdatedMessage) << "the safe entries still update";
    EXPECT_EQ(readFile(temporary.path() / "escape.txt"), "keep");
    EXPECT_FALSE(std::filesystem::exists("/abs-patcher-test.txt"));
    EXPECT_FALSE(std::filesystem::exists(temporary.path() / "up.txt"));
    // Any game request other than good.pbo would mean an unsafe entry was fetched.
    for (const std::string& path : server.requestedPaths()) {
        EXPECT_TRUE(path.find("DZKestrelmor") == std::string::npos ||
                    path == "/dayz/DZKestrelmor/good.pbo")
            << "requested " << path;
    }
}

// The marks, the report and what is downloaded do not depend on how many
// files are hashed at once.
TEST_F(LocalCheckTest, SeveralThreadsFindWhatOneFinds) {
    // 24 files of 20,000 bytes plus their index, each with its own fill seed, so every file
    // differs.
    std::vector<GameFile> files;
    for (int index = 0; index < 24; ++index) {
        files.push_back({'f' + std::to_string(index) + ".pbo",
                         contentOfSize(20'000 + static_cast<std::size_t>(index),
                                       static_cast<unsigned>(index + 1))});
    }
    publishGame(server, files);
    const auto prepare = [&] {
        std::filesystem::remove_all(game);
        for (std::size_t index = 0; index < files.size(); ++index) {
            std::string content = files[index].content;
            // index % 4 gives six files of each kind: good, same size with another digest, one
            // byte short, and absent.
            switch (index % 4) {
                case 0:
                    break;  // good
                case 1:
                    content[100] ^= 0x01;  // same size, other digest
                    break;
                case 2:
                    content.pop_back();  // other size
                    break;
                case 3:
                    // continue skips the write, so the file stays absent.
                    continue;  // absent
            }
            writeFile(game / files[index].listedPath, content);
        }
    };
    struct Outcome {
        RunRecord record;
        std::vector<std::string> requested;
        std::uint64_t checkedGood = 0;
    };
    const auto runWith = [&](std::size_t threads) {
        prepare();
        // In place of two absent files, entries that cannot be opened: reported
        // as not checked, in list order.
        UnopenableFile first(game / "f7.pbo");
        UnopenableFile second(game / "f19.pbo");
        PatcherEnvironment checking = environment();
        // The only difference between the two runs.
        checking.checkThreads = threads;
        Outcome outcome;
        Patcher patcher(checking);
        outcome.record = runToEnd(patcher, false);
        // requestedPaths returns the server's whole log, earlier runs included.
        outcome.requested = server.requestedPaths();
        outcome.checkedGood = patcher.filesDone.load();
        return outcome;
    };
    const Outcome one = runWith(1);
    // Taken before the second run, whose log will hold both runs' requests.
    const std::size_t requestsOfOne = server.requestCount();
    const Outcome four = runWith(4);

    EXPECT_EQ(one.record.status, UpdateStatus::FilesNotChecked);
    ASSERT_EQ(one.record.reports.size(), 1u);
    EXPECT_EQ(one.record.reports[0], std::string(notCheckedHeading) +
                                         "\nf7.pbo (Error: failed to open for checking)"
                                         "\nf19.pbo (Error: failed to open for checking)\n");
    // Indices 0, 4, 8, 12, 16 and 20 are the good ones: six.
    EXPECT_EQ(one.checkedGood, 6u);
    EXPECT_EQ(four.record.status, one.record.status);
    EXPECT_EQ(four.record.message, one.record.message);
    EXPECT_EQ(four.record.reports, one.record.reports);
    EXPECT_EQ(four.checkedGood, one.checkedGood);
    // The four-thread log holds the one-thread requests plus its own, so twice the count means it
    // sent as many requests.
    EXPECT_EQ(four.requested.size(), 2 * requestsOfOne) << "the same requests, and no download";
}

// A file past 2 GiB (sparse here, so it costs no disk) is listed with its
// 64-bit size and found good by its size, without a byte downloaded.
TEST_F(LocalCheckTest, AFileOfThreeGiBIsCheckedByItsSize) {
    // 3 << 30 is 3,221,225,472 bytes, more than 32 bits hold.
    constexpr std::uint64_t size = 3ull << 30;
    // The content is never hashed, so this digest only needs to equal the one remembered below.
    const std::string digest = "0123456789abcdef0123456789abcdef";
    { std::ofstream(game / "huge.pbo", std::ios::binary).flush(); }
    // Resizing an empty file makes it sparse, so no disk space is used.
    std::filesystem::resize_file(game / "huge.pbo", size);
    server.setFile("/dayz/checksums.txt", "huge.pbo\t" + std::to_string(size) + "\t" + digest +
                                              "\n" + checksumLine("small.pbo", "small"));
    writeFile(game / "small.pbo", "small");
    // Verified before, and untouched since.
    PatcherEnvironment recorded = environment();
    recorded.dataFolder = temporary.path() / "data";
    std::filesystem::create_directories(*recorded.dataFolder);
    VerifiedFiles verified;
    // Load the record file under the data folder, then add huge.pbo with the stamp it has now, so
    // the run finds it untouched since.
    verified.load(*recorded.dataFolder / verifiedFilesName, game, false);
    verified.remember("huge.pbo", stampOf(game / "huge.pbo").value(), digest);
    ASSERT_TRUE(verified.save());

    Patcher patcher(recorded);
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_EQ(record.message, filesUpToDateMessage);
    EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/huge.pbo"), 0);
    EXPECT_EQ(patcher.filesDone.load(), 2u);
    // small.pbo is five bytes; huge.pbo added none.
    EXPECT_EQ(patcher.phaseBytes.load(), 5u) << "only small.pbo was read";
    EXPECT_EQ(std::filesystem::file_size(game / "huge.pbo"), size);
}

}  // namespace

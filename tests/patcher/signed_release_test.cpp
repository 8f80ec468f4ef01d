// The attacks a signed release stops, each against the real engine with an
// in-process server and a test key: a launcher built with the release key
// installs and starts only what the community's key vouches for, and a
// launcher without one reads signed trees as it always read trees. Trees
// signed before the signature moved into the patch info file keep it in
// latest.txt.sig, which the fixture serves by default.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

#include "patcher/digest/file_digest.hpp"
#include "patcher/release/signed_release.hpp"
#include "patcher/tree/block_map.hpp"
#include "patcher/tree/files_in_progress.hpp"
#include "patcher/tree/patch_info.hpp"
#include "support/patcher_fixture.hpp"
#include "tools/release_signing.hpp"

namespace {

// Runs the patcher engine with a release key against a local test HTTP server. Each test builds a
// Release, publishes its files, checksum list, links file, launcher and signed patch info, may
// then replace one of them, and runs a Patcher made by signedEnvironment. It then checks the run's
// message, the game folder, the server's request counts and the messages the observer collected.
// The observer callbacks push every refusal and notice into one mutex-guarded list, which
// allRefusals joins for substring checks. The accepted-release record is removed or planted before
// a run, so each row starts from a known highest release. publishedLauncher is a shell script that
// writes started.txt.
const std::string publishedLauncher = "#!/bin/sh\nprintf started > started.txt\n";
// Written to the game folder's Launcher.exe in SetUp and used as every Release's default launcher,
// so by default the published launcher has the running executable's content.
const std::string runningLauncher = "the running, older launcher";
// Default links file of a release; its SHA-256 goes into the patch info, and the first test
// expects patcher.linksText to hold exactly this text after a clean run.
const std::string linksText = "#SITE\r\nhttps://kestrelmor.example.org/signed\r\n";

// One release as a community publishes it, before it is signed.
struct Release {
    // Written into the patch info's release key as decimal text; the engine compares it with the
    // highest release the record holds under the trusted key.
    std::uint64_t number = 1;
    // Two files by default: a short one at the top and a 70,000-byte one listed with a backslash,
    // which the engine writes as data/b.pbo under the game folder.
    std::vector<GameFile> files = {{"a.pbo", "alpha"}, {"data\\b.pbo", contentOfSize(70'000, 3)}};
    std::string launcher = runningLauncher;
    std::string links = linksText;
    // Copied into PatchInfo::expires; the expiry test fills it with utcTimeText of a time ahead of
    // now.
    std::string expires;  // "" : none
};

// Builds the patch info a release would carry: the launcher's MD5 and size, plus SHA-256 digests
// of the launcher, of the signed checksum list and of the links file, so a signature over the text
// also binds those three files. updateServers is one base, or several bases joined by ';' as in
// the mirror test.
PatchInfo patchInfoOf(const Release& release, const std::string& updateServers) {
    PatchInfo info;
    info.launcherDigest = md5Hex(release.launcher);
    info.launcherSize = release.launcher.size();
    info.updateServers = updateServers;
    info.release = std::to_string(release.number);
    info.launcherSha256 = sha256Hex(release.launcher);
    info.checksumsSha256 = sha256Hex(signedChecksumList(release.files));
    info.linksSha256 = sha256Hex(release.links);
    info.expires = release.expires;
    return info;
}

// Declared ahead so the fixture can declare checkRecordDamage over a vector of it; the full struct
// is defined further down, before that method's body.
struct RecordDamageCase;

// Fixture over PatcherTest that adds a trusted release key pair, a second key, a signer loaded
// from the trusted key file, and observer hooks that record everything the engine refuses or
// notes.
class SignedReleaseTest : public PatcherTest {
public:
    // Runs the base SetUp first so temporary and game exist, then makes the trusted key and a
    // second key whose signatures must be refused, and places the running launcher and kept.txt in
    // the game folder.
    void SetUp() override {
        PatcherTest::SetUp();
        std::string error;
        // generateReleaseKey returns the public key text or nothing, with error filled in;
        // value_or("") turns a failure into the empty text the ASSERT below reports, which also
        // stops SetUp.
        publicKey = generateReleaseKey(temporary.path() / "release.key", error).value_or("");
        ASSERT_FALSE(publicKey.empty()) << error;
        // The signer holds the private half from the same key file, so every signature it makes
        // verifies under publicKey.
        signer.emplace(std::move(*ReleaseSigner::load(temporary.path() / "release.key", error)));
        // otherKey's public text appears in record-damage rows as another key's line; its private
        // key file is loaded by tests that sign with a foreign key.
        otherKey = generateReleaseKey(temporary.path() / "other.key", error).value_or("");
        ASSERT_FALSE(otherKey.empty()) << error;
        // Gives runningExecutable in signedEnvironment a real file, holding the same text as the
        // default launcher of every Release.
        writeFile(game / "Launcher.exe", runningLauncher);
        writeFile(game / "kept.txt", "a file the list names");
    }

    // Serves the release's files, list, links file and launcher on
    // `target` (this test's server by default), and its signed patch info.
    void publish(const Release& release, TestHttpServer* target = nullptr) {
        // A null target means the fixture's own server; the fallback and mirror tests pass a
        // second TestHttpServer.
        TestHttpServer& on = target != nullptr ? *target : server;
        for (const GameFile& file : release.files) {
            // Each file goes to the remote path remotePathOf derives from its listed name;
            // data\big.pbo, for example, is requested later as /dayz/DZKestrelmor/data/big.pbo.
            on.setFile(remotePathOf(file.listedPath), file.content);
        }
        // The served list is the same text patchInfoOf hashes, so it matches checksums_sha256
        // until a test replaces it.
        on.setFile("/dayz/checksums.txt", signedChecksumList(release.files));
        on.setFile("/dayz/news.txt", release.links);
        on.setFile("/dayz/DZKestrelmor/Launcher.exe", release.launcher);
        // The patch info names the target's own base as update server, so game files come from the
        // same server as the text; servePatchInfo then signs it.
        servePatchInfo(patchInfoText(patchInfoOf(release, on.base())), &on);
    }

    // Serves the text as latest.txt with a separate latest.txt.sig from the fixture signer; the
    // text gets no signature line, so a keyed run has to verify it through the .sig file.
    void servePatchInfo(const std::string& text, TestHttpServer* target = nullptr) {
        TestHttpServer& on = target != nullptr ? *target : server;
        on.setFile("/dayz/latest.txt", text);
        on.setFile("/dayz/latest.txt.sig", signer->signatureFileText(text));
    }

    // The text as kestrel publish writes it now: its signature on its last
    // line.
    std::string withSignatureLine(const std::string& text, const ReleaseSigner& by) {
        // The signature covers exactly text, so anything placed after the appended line is
        // unsigned; tests slice the line off again with substr to move, double or reuse it.
        return text + signatureLine(by.signatureText(text));
    }

    PatcherEnvironment signedEnvironment() {
        // Every call returns a fresh environment wired to this fixture's flag and refusal list, so
        // tests also call it just to read trust.stateFile.
        PatcherEnvironment environment = this->environment();
        environment.trust.publicKey = publicKey;
        // The record of accepted releases lives in temporary/data, outside the game folder, which
        // keeps it out of gameFiles comparisons.
        environment.trust.stateFile = temporary.path() / "data" / std::string(releaseStateFileName);
        environment.runningExecutable = game / "Launcher.exe";
        // The genuine-launcher test takes a call to endProcess as the launcher being started;
        // every refusing row requires processEnded to stay false.
        environment.endProcess = [this] { processEnded = true; };
        // Taken under the lock because observer callbacks may run on engine threads while the test
        // reads the list; each reason is kept word for word so tests can search for a fragment.
        environment.observer.refused = [this](const std::string& reason) {
            const std::lock_guard lock(mutex);
            refusals.push_back(reason);
        };
        // Notices, such as expiry warnings and record repairs, go into the same list with a
        // prefix, so allRefusals is empty only when a run neither refused nor noted anything.
        environment.observer.notice = [this](const std::string& text) {
            const std::lock_guard lock(mutex);
            refusals.push_back("(record) " + text);
        };
        return environment;
    }

    // Joins every recorded message with a newline under the lock; tests search the result with
    // find, or compare it with "" to prove a clean run.
    std::string allRefusals() {
        const std::lock_guard lock(mutex);
        std::string text;
        for (const std::string& reason : refusals) {
            text += reason + "\n";
        }
        return text;
    }

    // Files of the game folder, by path below it.
    std::vector<std::string> gameFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(game)) {
            // The runs' lock file stays in the game folder; no game file.
            if (entry.is_regular_file() && entry.path().filename() != folderLockFileName) {
                // generic_string gives forward slashes, so paths read data/b.pbo on every platform
                // and match the literals tests compare with.
                files.push_back(entry.path().lexically_relative(game).generic_string());
            }
        }
        // Sorting makes before/after comparisons independent of the order
        // recursive_directory_iterator yields entries in.
        std::sort(files.begin(), files.end());
        return files;
    }

    // Defined after RecordDamageCase is complete; runs each row on a freshly made data folder.
    void checkRecordDamage(const std::vector<RecordDamageCase>& cases);
    // A file of the player's outside the data folder, made on first use.
    std::filesystem::path linkTarget() {
        // Lies in a folder named outside, next to data, so a record write that followed a link
        // planted at the record's name would change this file, and checkRecordDamage reads it back
        // after every row.
        const std::filesystem::path target = temporary.path() / "outside" / "target.txt";
        // Written only when missing, so its text stays fixed across rows and any change proves
        // something wrote through a link.
        if (!std::filesystem::exists(target)) {
            writeFile(target, "a file of the player's, not the record");
        }
        return target;
    }

    // Public text of the trusted key; the record's lines start with it, as the planted record
    // texts in RecordDamage show.
    std::string publicKey;
    std::string otherKey;
    // Empty until SetUp loads it; every signature the tests expect to be accepted comes from it.
    std::optional<ReleaseSigner> signer;
    // Atomic because endProcess may be called on an engine thread while the test thread reads the
    // flag.
    std::atomic<bool> processEnded{false};
    // Guards refusals against observer callbacks writing to it while allRefusals reads it.
    std::mutex mutex;
    std::vector<std::string> refusals;
};

// Release 7, with kept.txt listed, runs through: the large file lands at data/b.pbo, the links
// text is taken, the record reads 7 under publicKey, and nothing was refused or noted.
TEST_F(SignedReleaseTest, ASignedReleaseIsInstalledAndItsNumberKept) {
    Release release;
    release.number = 7;
    release.files.push_back({"kept.txt", "a file the list names"});
    publish(release);
    Patcher patcher(signedEnvironment());
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_EQ(record.message, filesUpdatedMessage) << allRefusals();
    EXPECT_EQ(readFile(game / "data/b.pbo"), release.files[1].content);
    EXPECT_EQ(patcher.linksText.get(), linksText);
    // A fresh signedEnvironment is used only for its state file path, which is the same on every
    // call.
    EXPECT_EQ(highestAcceptedRelease(*signedEnvironment().trust.stateFile, publicKey), 7u);
    EXPECT_EQ(allRefusals(), "");
}

// Every patch info file below is refused as a server that did not answer:
// nothing of the game folder changes, no launcher is fetched or started.
TEST_F(SignedReleaseTest, APatchInfoTheKeyDoesNotVouchForIsAServerThatDidNotAnswer) {
    // Served by every row in place of the genuine launcher, so a run that passed the checks would
    // request it and the request count would rise.
    const std::string attackerLauncher = "#!/bin/sh\necho owned > owned.txt\n";
    Release genuine;
    genuine.number = 5;
    // The genuine text is signed with the fixture's key in several rows; tamperedText differs from
    // it only in the launcher fields.
    const std::string genuineText = patchInfoText(patchInfoOf(genuine, server.base()));
    Release tampered = genuine;
    tampered.launcher = attackerLauncher;
    const std::string tamperedText = patchInfoText(patchInfoOf(tampered, server.base()));

    struct Case {
        std::string name;
        std::string patchInfo;
        std::optional<std::string> signature;  // none: no latest.txt.sig (404)
        std::uint64_t acceptedBefore = 0;
        std::string reason;  // part of what the observer hears; "" for none
    };
    std::string otherSignature;
    {
        // Signed by the second key over the tampered text, so this signature file is well formed
        // but does not verify under publicKey.
        std::string error;
        otherSignature = ReleaseSigner::load(temporary.path() / "other.key", error)
                             ->signatureFileText(tamperedText);
    }
    const std::string goodSignature = signer->signatureFileText(genuineText);
    auto signedText = [&](const std::string& text) { return signer->signatureFileText(text); };
    std::string replayed = genuineText;
    // Replaces exactly the 11 characters of 'release = 5'; the row then signs the edited text
    // properly, so only the comparison with the recorded release 5 can refuse it.
    replayed.replace(replayed.find("release = 5"), 11, "release = 4");
    Release older = genuine;
    older.number = 4;
    // A whole patch info for release 4; one row pairs its valid signature with the release 5 text.
    const std::string olderText = patchInfoText(patchInfoOf(older, server.base()));
    // A past expiry key appended to the genuine text; the row signs the whole result, so only the
    // expiry check can refuse it.
    std::string expired = genuineText + "expires = 2020-01-01T00:00:00Z\n";
    std::string badRelease = genuineText;
    // Makes the release value non-numeric while the row's signature still covers the edited text.
    badRelease.replace(badRelease.find("release = 5"), 11, "release = 5x");
    std::string badListDigest = genuineText;
    // 'checksums_sha256 = ' is 19 characters, so the first 4 hex digits of the value become zzzz,
    // which cannot be hex.
    badListDigest.replace(badListDigest.find("checksums_sha256 = ") + 19, 4, "zzzz");
    std::string noListDigest = genuineText;
    // Erases from the start of the checksums_sha256 key through its newline; the length is that
    // newline's position plus one, minus the key's position.
    noListDigest.erase(noListDigest.find("checksums_sha256"),
                       noListDigest.find('\n', noListDigest.find("checksums_sha256")) + 1 -
                           noListDigest.find("checksums_sha256"));
    // Each row pairs a latest.txt text with a latest.txt.sig or none, a release accepted
    // beforehand, and a fragment of the expected refusal; an empty reason, as for the duplicated
    // release key, checks only that the run is refused.
    const Case cases[] = {
        {"unsigned, naming another launcher", tamperedText, std::nullopt, 0,
         "latest.txt.sig) could not be fetched"},
        {"tampered after signing", tamperedText, goodSignature, 0, "signature does not match"},
        {"signed by another key", tamperedText, otherSignature, 0, "signature does not match"},
        {"a truncated signature file", genuineText, goodSignature.substr(0, 40), 0,
         "not one line of base64"},
        {"a signature file that is not base64", genuineText, "!" + goodSignature.substr(1), 0,
         "not one line of base64"},
        {"a signature file of two lines", genuineText, goodSignature + goodSignature, 0,
         "not one line of base64"},
        {"an empty signature file", genuineText, "", 0, "not one line of base64"},
        {"a replayed older release (rollback)", replayed, signedText(replayed), 5,
         "release 4 is older than release 5"},
        {"an expired release (freeze)", expired, signedText(expired), 0,
         "expired at 2020-01-01T00:00:00Z"},
        {"the signature of an older release beside a newer patch info", genuineText,
         signedText(olderText), 0, "signature does not match"},
        {"a duplicated release key", genuineText + "release = 6\n",
         signedText(genuineText + "release = 6\n"), 0, ""},
        {"a release that is not a number", badRelease, signedText(badRelease), 0,
         "release '5x' is not a whole number"},
        {"a malformed checksums_sha256", badListDigest, signedText(badListDigest), 0,
         "checksums_sha256"},
        {"no checksums_sha256", noListDigest, signedText(noListDigest), 0, "checksums_sha256"},
    };
    // Taken once: every row must leave the game folder as it was before the first row.
    const std::vector<std::string> before = gameFiles();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        refusals.clear();
        // Republishing restores the genuine files each round; the launcher, latest.txt and
        // latest.txt.sig are then overwritten for this row.
        publish(genuine);
        server.setFile("/dayz/DZKestrelmor/Launcher.exe", attackerLauncher);
        server.setFile("/dayz/latest.txt", row.patchInfo);
        if (row.signature) {
            server.setFile("/dayz/latest.txt.sig", *row.signature);
        } else {
            server.removeFile("/dayz/latest.txt.sig");
        }
        // Removing the record and its copy starts the row with nothing accepted; acceptedBefore
        // then writes a release in under publicKey when set.
        const auto stateFile = *signedEnvironment().trust.stateFile;
        std::filesystem::remove(stateFile);
        std::filesystem::remove(releaseRecordCopyOf(stateFile));
        if (row.acceptedBefore > 0) {
            std::vector<std::string> notes;
            ASSERT_TRUE(recordAcceptedRelease(stateFile, publicKey, row.acceptedBefore, notes));
        }
        // Counted before the run: a refused patch info must cause no launcher request at all.
        const int launcherRequests = server.requestsFor("/dayz/DZKestrelmor/Launcher.exe");
        Patcher patcher(signedEnvironment());
        const RunRecord record = runToEnd(patcher, false);

        // A refused patch info ends exactly like an unreachable server, Failed with the
        // no-internet message, and not with an error of its own.
        EXPECT_EQ(record.status, UpdateStatus::Failed);
        EXPECT_EQ(record.message, noInternetMessage);
        EXPECT_EQ(gameFiles(), before) << "nothing in the game folder changes";
        EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/Launcher.exe"), launcherRequests);
        EXPECT_FALSE(processEnded) << "no launcher is started";
        EXPECT_EQ(highestAcceptedRelease(stateFile, publicKey), row.acceptedBefore)
            << "a refused release is not recorded";
        if (!row.reason.empty()) {
            EXPECT_NE(allRefusals().find(row.reason), std::string::npos)
                << "expected '" << row.reason << "' in:\n"
                << allRefusals();
        }
    }
}

// A patch info file that carries its signature is checked by that line
// alone: latest.txt.sig beside it, a cached copy of any release, is never
// read. Everything the line does not sign is refused as a server that did
// not answer.
TEST_F(SignedReleaseTest, ASignatureLineVouchesForExactlyTheTextBeforeIt) {
    const std::string attackerLauncher = "#!/bin/sh\necho owned > owned.txt\n";
    Release genuine;
    genuine.number = 5;
    genuine.files.push_back({"kept.txt", "a file the list names"});
    const std::string genuineText = patchInfoText(patchInfoOf(genuine, server.base()));
    // signedFile is genuineText followed by one signature line, so line is that line alone.
    const std::string signedFile = withSignatureLine(genuineText, *signer);
    const std::string line = signedFile.substr(genuineText.size());
    Release older = genuine;
    older.number = 4;
    const std::string olderText = patchInfoText(patchInfoOf(older, server.base()));
    Release tampered = genuine;
    tampered.launcher = attackerLauncher;
    const std::string tamperedText = patchInfoText(patchInfoOf(tampered, server.base()));
    std::string error;
    const auto otherSigner = ReleaseSigner::load(temporary.path() / "other.key", error);
    ASSERT_TRUE(otherSigner) << error;
    std::string movedUp = signedFile;
    movedUp.erase(genuineText.size());
    // Cuts the line off the end and inserts it before the release key: every signed byte is still
    // present, but the line is no longer last.
    movedUp.insert(genuineText.find("release = "), line);
    std::string badBase64 = signedFile;
    // Points two characters past the line's first '=', into its value, and puts '!' there, a
    // character outside base64.
    badBase64.replace(genuineText.size() + line.find('=') + 2, 1, "!");

    struct Case {
        std::string name;
        std::string patchInfo;
        std::optional<std::string> signatureFile;  // latest.txt.sig; none: 404
        bool accepted = false;
        std::uint64_t acceptedBefore = 0;
        std::string reason;  // part of what the observer hears
    };
    // Accepted rows show the signature line alone decides, whatever latest.txt.sig holds; refused
    // rows cover text after the line, a moved or doubled line, foreign or mismatched signatures,
    // bad base64 and rollback.
    const Case cases[] = {
        {"the signature line of the file", signedFile, std::nullopt, true, 0, ""},
        {"beside the latest.txt.sig of an older release: the line wins", signedFile,
         signer->signatureFileText(olderText), true, 0, ""},
        {"beside a damaged latest.txt.sig", signedFile, "not a signature", true, 0, ""},
        {"a key line added after the signature line", signedFile + "note = unsigned\n",
         std::nullopt, false, 0, "its signature line is not its last line"},
        {"a section added after the signature line",
         signedFile + "[later]\nlauncher_md5 = " + md5Hex(attackerLauncher) + "\n", std::nullopt,
         false, 0, "its signature line is not its last line"},
        {"the signature line moved up", movedUp, std::nullopt, false, 0,
         "its signature line is not its last line"},
        {"the signature line doubled in a section below", signedFile + "[copy]\n" + line,
         std::nullopt, false, 0, "it holds a second signature line"},
        {"the signature line doubled: the file does not parse", signedFile + line, std::nullopt,
         false, 0, "not a patch info file"},
        {"another launcher under the genuine line", tamperedText + line, std::nullopt, false, 0,
         "the signature does not match"},
        {"signed by another key", withSignatureLine(tamperedText, *otherSigner), std::nullopt,
         false, 0, "the signature does not match"},
        {"the line of an older release under a newer file",
         genuineText + signatureLine(signer->signatureText(olderText)), std::nullopt, false, 0,
         "the signature does not match"},
        {"a signature line that is not base64", badBase64, std::nullopt, false, 0,
         "not base64 of 64 bytes"},
        {"a replayed older release", withSignatureLine(olderText, *signer), std::nullopt, false, 5,
         "release 4 is older than release 5"},
        // The line stripped and the file paired with an older release's
        // signature file: the old pairing attack falls back on latest.txt.sig
        // and fails there.
        {"the line stripped, beside the latest.txt.sig of an older release", genuineText,
         signer->signatureFileText(olderText), false, 0, "the signature does not match"},
    };
    // One state file path for every row; it is cleared and optionally seeded per row below.
    const auto stateFile = *signedEnvironment().trust.stateFile;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        refusals.clear();
        publish(genuine);
        server.setFile("/dayz/latest.txt", row.patchInfo);
        if (row.signatureFile) {
            server.setFile("/dayz/latest.txt.sig", *row.signatureFile);
        } else {
            server.removeFile("/dayz/latest.txt.sig");
        }
        // Only refused rows serve the substitute launcher; accepted rows keep the genuine one
        // publish served.
        if (!row.accepted) {
            server.setFile("/dayz/DZKestrelmor/Launcher.exe", attackerLauncher);
        }
        std::filesystem::remove(stateFile);
        std::filesystem::remove(releaseRecordCopyOf(stateFile));
        if (row.acceptedBefore > 0) {
            std::vector<std::string> notes;
            ASSERT_TRUE(recordAcceptedRelease(stateFile, publicKey, row.acceptedBefore, notes));
        }
        // Counted before the run, so an unchanged count afterwards shows the engine never asked
        // for latest.txt.sig.
        const int signatureFileRequests = server.requestsFor("/dayz/latest.txt.sig");
        const int launcherRequests = server.requestsFor("/dayz/DZKestrelmor/Launcher.exe");
        // An older a.pbo before every run: accepted rows must replace it with the release's
        // content, refused rows must leave it untouched.
        writeFile(game / "a.pbo", "alpha of an older release");
        const std::vector<std::string> before = gameFiles();
        Patcher patcher(signedEnvironment());
        const RunRecord record = runToEnd(patcher, false);

        if (row.accepted) {
            EXPECT_EQ(record.message, filesUpdatedMessage) << allRefusals();
            EXPECT_EQ(readFile(game / "a.pbo"), genuine.files[0].content);
            EXPECT_EQ(highestAcceptedRelease(stateFile, publicKey), 5u);
            EXPECT_EQ(server.requestsFor("/dayz/latest.txt.sig"), signatureFileRequests)
                << "latest.txt.sig is not read beside a signature line";
            EXPECT_EQ(allRefusals(), "");
            continue;
        }
        EXPECT_EQ(record.message, noInternetMessage);
        EXPECT_EQ(gameFiles(), before) << "nothing in the game folder changes";
        EXPECT_EQ(readFile(game / "a.pbo"), "alpha of an older release");
        EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/Launcher.exe"), launcherRequests);
        EXPECT_FALSE(processEnded) << "no launcher is started";
        EXPECT_EQ(highestAcceptedRelease(stateFile, publicKey), row.acceptedBefore);
        EXPECT_NE(allRefusals().find(row.reason), std::string::npos)
            << "expected '" << row.reason << "' in:\n"
            << allRefusals();
    }
}

// An accepted release that expires soon is taken and said at every run,
// with its date; one further off is taken without a word. An expired one is
// refused (the table above).
TEST_F(SignedReleaseTest, AReleaseAboutToExpireIsSaidAtEveryRun) {
    using namespace std::chrono;
    // left is how far ahead of now the release expires; warning, when set, replaces
    // trust.expiryWarning.
    struct Case {
        std::string name;
        system_clock::duration left;
        std::optional<seconds> warning;  // none: the production default
        std::string said;                // "": nothing said
    };
    // With the default window, 3 days and 7 days less an hour are warned with a rounded day count
    // and half an hour reads within a day, while 30 days and 7 days plus an hour are silent; a
    // 31-day window warns at 30 days and a 1-day window silences 3 days.
    const Case cases[] = {
        {"in 3 days", days(3), std::nullopt, "(in about 3 days)"},
        {"in 30 days", days(30), std::nullopt, ""},
        {"an hour within the 7 days", days(7) - hours(1), std::nullopt, "(in about 7 days)"},
        {"an hour past the 7 days", days(7) + hours(1), std::nullopt, ""},
        {"in half an hour", minutes(30), std::nullopt, "(within a day)"},
        {"in 30 days, warned 31 days ahead", days(30), days(31), "(in about 30 days)"},
        {"in 3 days, warned 1 day ahead", days(3), days(1), ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Release release;
        release.number = 3;
        release.files.push_back({"kept.txt", "a file the list names"});
        // The expiry is fixed when the row starts, and both runs follow within moments, so the
        // rounded day counts in the expected texts stay the same.
        release.expires = utcTimeText(system_clock::now() + row.left);
        publish(release);
        // Two runs per row: the notice must come at every run, not only at the first.
        for (int run = 0; run < 2; ++run) {
            refusals.clear();
            PatcherEnvironment environment = signedEnvironment();
            if (row.warning) {
                environment.trust.expiryWarning = *row.warning;
            }
            Patcher patcher(std::move(environment));
            const RunRecord record = runToEnd(patcher, false);
            EXPECT_NE(record.message, noInternetMessage) << allRefusals();
            // The notice as expected: release number, this server's latest.txt URL, the expiry
            // text exactly as published, then the row's phrase.
            const std::string notice = "Release 3 of " + server.base() +
                                       "/dayz/latest.txt expires at " + release.expires + " " +
                                       row.said;
            if (row.said.empty()) {
                EXPECT_EQ(allRefusals().find("expires at"), std::string::npos) << allRefusals();
            } else {
                EXPECT_NE(allRefusals().find(notice), std::string::npos) << allRefusals();
            }
        }
    }
}

TEST_F(SignedReleaseTest, ARefusedPatchInfoServerPassesToTheNextBuiltInServer) {
    TestHttpServer second;
    Release release;
    release.files.push_back({"kept.txt", "a file the list names"});
    publish(release);
    // An empty latest.txt.sig makes the first server's patch info refused, while the second server
    // carries a complete signed copy.
    server.setFile("/dayz/latest.txt.sig", "");  // the first one's signature is damaged
    publish(release, &second);
    PatcherEnvironment environment = signedEnvironment();
    // The first server is tried and refused, then the run moves on to the second, which must end
    // with files updated.
    environment.patchInfoServers = {server.base(), second.base()};
    Patcher patcher(std::move(environment));
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_EQ(record.message, filesUpdatedMessage);
    // The refusal names the first server's latest.txt and its signature file, showing it was tried
    // before the second.
    EXPECT_NE(allRefusals().find(server.base() + "/dayz/latest.txt: its signature file"),
              std::string::npos)
        << allRefusals();
}

// The list and the links file must be the ones the signed patch info names.
TEST_F(SignedReleaseTest, AListOrLinksFileOfAnotherReleaseIsNotTaken) {
    Release current;
    current.number = 3;
    current.files.push_back({"kept.txt", "a file the list names"});
    Release old = current;
    old.number = 2;
    old.files[0].content = "alpha of an older release";
    old.links = "#SITE\r\nhttps://elsewhere.example/\r\n";

    struct Case {
        std::string name;
        std::string list;
        std::string links;
        std::string reason;
    };
    // Game files with a changed first file, served in every row, so a list that matched them would
    // let that content into the game folder.
    std::vector<GameFile> tamperedFiles = current.files;
    tamperedFiles[0].content = "a game file of the attacker's";
    const Case cases[] = {
        {"a tampered game file with a tampered list", signedChecksumList(tamperedFiles),
         current.links, "/dayz/checksums.txt: its SHA-256"},
        {"the list of the older release (mix and match)", signedChecksumList(old.files),
         current.links, "/dayz/checksums.txt: its SHA-256"},
        {"a list without SHA-256 fields",
         [&] {
             std::string list;
             for (const GameFile& file : current.files) {
                 list += checksumLine(file.listedPath, file.content);
             }
             return list;
         }(),
         current.links, "/dayz/checksums.txt: its SHA-256"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        refusals.clear();
        publish(current);
        // publish served current's files; these overwrite them with the altered set.
        for (const GameFile& file : tamperedFiles) {
            server.setFile(remotePathOf(file.listedPath), file.content);
        }
        server.setFile("/dayz/checksums.txt", row.list);
        const std::vector<std::string> before = gameFiles();
        Patcher patcher(signedEnvironment());
        const RunRecord record = runToEnd(patcher, false);

        // A list whose SHA-256 differs from checksums_sha256 is refused as a whole, before any
        // game file is requested.
        EXPECT_EQ(record.status, UpdateStatus::ChecksumListFailed);
        EXPECT_EQ(record.message, checksumListNotLoadedMessage);
        EXPECT_EQ(gameFiles(), before);
        EXPECT_EQ(server.requestsFor("/dayz/DZKestrelmor/a.pbo"), 0);
        EXPECT_NE(allRefusals().find(row.reason), std::string::npos) << allRefusals();
    }

    // A links file of another release stays out; the defaults stay shown.
    refusals.clear();
    publish(current);
    // Swapped after publish for another release's links file, whose SHA-256 cannot match the
    // signed linksSha256.
    server.setFile("/dayz/news.txt", old.links);
    Patcher patcher(signedEnvironment());
    const RunRecord record = runToEnd(patcher, false);
    EXPECT_EQ(record.message, filesUpdatedMessage);
    // The files still update, but the links text stays empty because the served links file was
    // refused.
    EXPECT_EQ(patcher.linksText.get(), "");
    EXPECT_NE(allRefusals().find("/dayz/news.txt: its SHA-256"), std::string::npos)
        << allRefusals();
}

TEST_F(SignedReleaseTest, AMirrorStillServingThePreviousReleaseIsPassedOver) {
    TestHttpServer mirror;
    Release previous;
    previous.number = 1;
    previous.files[0].content = "alpha of release 1";
    Release current;
    current.number = 2;
    current.files.push_back({"kept.txt", "a file the list names"});
    // The mirror serves release 1's files and list, so nothing it serves matches the digests of
    // release 2's patch info.
    publish(previous, &mirror);
    publish(current);
    // The patch info names the stale mirror first.
    servePatchInfo(patchInfoText(patchInfoOf(current, mirror.base() + ";" + server.base())));
    Patcher patcher(signedEnvironment());
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_EQ(record.message, filesUpdatedMessage);
    EXPECT_EQ(readFile(game / "a.pbo"), current.files[0].content);
    // The mirror's a.pbo was never requested, so the engine left the mirror before fetching any
    // game file from it.
    EXPECT_EQ(mirror.requestsFor("/dayz/DZKestrelmor/a.pbo"), 0);
}

// Files of a vouched-for list: both digests must match; a line without the
// SHA-256 cannot be vouched for.
TEST_F(SignedReleaseTest, AGameFileMustMatchBothListedDigests) {
    Release release;
    release.files.push_back({"kept.txt", "a file the list names"});
    // What the server sends as b.pbo; the row's list line gives it other digests.
    const std::string served = "beta, as served";
    struct Case {
        std::string name;
        std::string line;  // the list's line of b.pbo
        std::string reason;
    };
    // Each row's line keeps the size and MD5 of what is served, so the old MD5 checks alone would
    // pass it.
    const Case cases[] = {
        {"the MD5 matches, the SHA-256 does not",
         "b.pbo\t" + std::to_string(served.size()) + "\t" + md5Hex(served) + "\t" +
             sha256Hex("beta, as published") + "\n",
         "/dayz/DZKestrelmor/b.pbo: its SHA-256"},
        {"no SHA-256 field", checksumLine("b.pbo", served), "b.pbo: its line"},
        {"a SHA-256 field that is not 64 digits",
         "b.pbo\t" + std::to_string(served.size()) + "\t" + md5Hex(served) + "\tabc\n",
         "b.pbo: its line"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        refusals.clear();
        // The row's line is appended and the patch info rehashed over the whole list, so the list
        // is vouched for and only b.pbo's own line is in question.
        const std::string list = signedChecksumList(release.files) + row.line;
        PatchInfo info = patchInfoOf(release, server.base());
        info.checksumsSha256 = sha256Hex(list);
        publish(release);
        server.setFile("/dayz/DZKestrelmor/b.pbo", served);
        server.setFile("/dayz/checksums.txt", list);
        servePatchInfo(patchInfoText(info));
        Patcher patcher(signedEnvironment());
        const RunRecord record = runToEnd(patcher, false);

        // Only b.pbo fails, so the run ends with download issues and exactly one report naming it.
        EXPECT_EQ(record.status, UpdateStatus::DownloadIssues);
        ASSERT_EQ(record.reports.size(), 1u);
        EXPECT_NE(record.reports[0].find("b.pbo (Error: verification failed)"), std::string::npos)
            << record.reports[0];
        // b.pbo is never written to the game folder, neither whole nor partly.
        EXPECT_FALSE(std::filesystem::exists(game / "b.pbo"));
        EXPECT_NE(allRefusals().find(row.reason), std::string::npos) << allRefusals();
    }
}

TEST_F(SignedReleaseTest, ALauncherWithTheRightMd5ButAnotherSha256IsNeverStarted) {
    const std::string attackerLauncher = "#!/bin/sh\necho owned > owned.txt\n";
    Release release;
    release.launcher = publishedLauncher;
    publish(release);
    // The signed patch info names the MD5 of what is served, but the
    // SHA-256 of another launcher.
    PatchInfo info = patchInfoOf(release, server.base());
    // The MD5 now matches the served substitute while launcherSha256 stays that of the published
    // launcher; the text is properly signed, so only the SHA-256 check can stop it.
    info.launcherDigest = md5Hex(attackerLauncher);
    server.setFile("/dayz/DZKestrelmor/Launcher.exe", attackerLauncher);
    servePatchInfo(patchInfoText(info));
    Patcher patcher(signedEnvironment());
    const RunRecord record = runToEnd(patcher, false);

    EXPECT_EQ(record.message, launcherNotUpdatedMessage);
    EXPECT_FALSE(processEnded);
    // No latest_launcher.exe is left in the game folder, nor owned.txt, which the substitute
    // script would have written if run.
    EXPECT_FALSE(std::filesystem::exists(game / "latest_launcher.exe"));
    EXPECT_FALSE(std::filesystem::exists(game / "owned.txt"));
    EXPECT_NE(allRefusals().find("Launcher.exe: its SHA-256"), std::string::npos) << allRefusals();
}

// The genuine launcher of the same release passes both digests and is
// started (a shell script: Linux only).
TEST_F(SignedReleaseTest, TheGenuineLauncherOfASignedReleaseIsStarted) {
    Release release;
    release.launcher = publishedLauncher;
    publish(release);
    // Serves again the same text and signature that publish already served.
    servePatchInfo(patchInfoText(patchInfoOf(release, server.base())));
    Patcher patcher(signedEnvironment());
    runToEnd(patcher, false);
    EXPECT_EQ(allRefusals(), "");
    // A call to endProcess is what this test takes as the launcher being started.
    EXPECT_TRUE(processEnded);
}

// A large file of a signed release updated from its old version through
// its block map is held to both listed digests like a whole download; a
// release that lists another SHA-256 for it falls back and is refused.
TEST_F(SignedReleaseTest, AFileUpdatedFromItsOldVersionMatchesBothDigests) {
    const std::string oldContent = contentOfSize(60'000, 5);
    std::string newContent = oldContent;
    // 60,000 bytes with 5 bytes changed at offset 30,000, so most blocks of the old file stay
    // usable.
    newContent.replace(30'000, 5, "fresh");
    writeFile(temporary.path() / "mapped", newContent);
    std::string error;
    // The block map is made from a copy of the new content outside the game folder, then served
    // under the new content's MD5.
    const auto map = writeBlockMap(temporary.path() / "mapped", error);
    ASSERT_TRUE(map) << error;
    Release release;
    release.files = {{"data\\big.pbo", newContent}};
    PatcherEnvironment environment = signedEnvironment();
    // A threshold below the file's 60,000 bytes, so the engine takes the block-map path for it.
    environment.blockMapThreshold = 20'000;

    writeFile(game / "data" / "big.pbo", oldContent);
    publish(release);
    server.setFile("/dayz/blockmaps/" + md5Hex(newContent), *map);
    Patcher patcher(environment);
    EXPECT_EQ(runToEnd(patcher, false).message, filesUpdatedMessage) << allRefusals();
    EXPECT_EQ(readFile(game / "data" / "big.pbo"), newContent);
    EXPECT_EQ(allRefusals(), "");
    // Counts requests for the file that carry no Range header; with the block map every fetch
    // should be ranged.
    int wholeRequests = 0;
    for (const RecordedRequest& request : server.requests()) {
        if (request.path == "/dayz/DZKestrelmor/data/big.pbo" && request.header("range").empty()) {
            ++wholeRequests;
        }
    }
    EXPECT_EQ(wholeRequests, 0) << "the file was fetched whole";

    // The same blocks under a list that names another SHA-256.
    writeFile(game / "data" / "big.pbo", oldContent);
    std::string list = signedChecksumList(release.files);
    // The list ends with the file's 64-digit SHA-256 and a newline, so size minus 65 puts the 64
    // replaced characters exactly over that digest.
    list.replace(list.size() - 65, 64, sha256Hex("another file"));
    server.setFile("/dayz/checksums.txt", list);
    PatchInfo info = patchInfoOf(release, server.base());
    // Raised to 2, above the release 1 the first run recorded, and the new list hash is signed
    // with it.
    info.release = "2";
    info.checksumsSha256 = sha256Hex(list);
    servePatchInfo(patchInfoText(info));
    Patcher tampered(environment);
    runToEnd(tampered, false);
    EXPECT_EQ(readFile(game / "data" / "big.pbo"), oldContent)
        << "an unverified file was put in place";
    EXPECT_NE(allRefusals().find("its SHA-256"), std::string::npos) << allRefusals();
}

TEST_F(SignedReleaseTest, AFullCheckKeepsTheHighestRelease) {
    Release release;
    release.number = 9;
    release.files.push_back({"kept.txt", "a file the list names"});
    publish(release);
    PatcherEnvironment environment = signedEnvironment();
    // The data folder is set explicitly and the record kept inside it, so the full check covers
    // both.
    environment.dataFolder = temporary.path() / "data";
    environment.trust.stateFile = *environment.dataFolder / std::string(releaseStateFileName);
    // A stray file in the data folder that the full check is expected to remove.
    writeFile(*environment.dataFolder / "engine-scratch.txt", "made again");
    Patcher patcher(environment);
    EXPECT_EQ(runToEnd(patcher, true).message, filesUpdatedMessage);
    EXPECT_FALSE(std::filesystem::exists(*environment.dataFolder / "engine-scratch.txt"));

    // Release 8 after the full check is still a step back.
    release.number = 8;
    publish(release);
    Patcher later(environment);
    EXPECT_EQ(runToEnd(later, true).message, noInternetMessage);
    EXPECT_EQ(highestAcceptedRelease(*environment.trust.stateFile, publicKey), 9u);
}

// A record damaged in one way: what is at releases.txt and its copy, the
// release served, and what the run does and says.
struct RecordDamageCase {
    std::string name;
    std::string record;                                              // releases.txt; "-": none
    std::optional<std::string> copy;                                 // releases.txt.copy
    // When set, builds whatever stands at the record path, such as a folder or a link, and record
    // is not written.
    std::function<void(const std::filesystem::path& record)> plant;  // instead of the record
    // Served release; the default 4 sits below the 5 most rows record.
    std::uint64_t served = 4;
    // Whether the run gets past the patch info, judged by its message not being the no-internet
    // one.
    bool accepted = false;
    std::string said;  // in the refusals or the record's trouble
    // What highestAcceptedRelease reads afterwards; 0 where neither copy could be read.
    std::uint64_t highestAfter = 5;
};

// Runs each row on a fresh data folder: which release is taken, what is
// said, the record afterwards, and that nothing outside the data folder is
// written (the link target included).
void SignedReleaseTest::checkRecordDamage(const std::vector<RecordDamageCase>& cases) {
    namespace fs = std::filesystem;
    const fs::path data = temporary.path() / "data";
    const fs::path target = linkTarget();
    // Drops paths under data/ from a listing, since the record, its copy and damaged-N files are
    // expected to change there.
    const auto outsideDataFolder = [](std::set<std::string> names) {
        std::erase_if(names, [](const std::string& name) { return name.starts_with("data/"); });
        return names;
    };
    using Case = RecordDamageCase;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        refusals.clear();
        // Wiped and recreated so no record, copy or damaged-N file from an earlier row remains.
        fs::remove_all(data);
        fs::create_directories(data);
        const fs::path recordFile = data / std::string(releaseStateFileName);
        if (row.plant) {
            row.plant(recordFile);
        } else if (row.record != "-") {
            writeFile(recordFile, row.record);
        }
        if (row.copy) {
            writeFile(releaseRecordCopyOf(recordFile), *row.copy);
        }
        Release release;
        release.number = row.served;
        release.files.push_back({"kept.txt", "a file the list names"});
        publish(release);
        // Snapshot taken after publish, so only writes made by the run itself can differ.
        const std::set<std::string> before = outsideGameFolder();

        Patcher patcher(signedEnvironment());
        const RunRecord record = runToEnd(patcher, false);

        // Accepted is judged by the message, since every refused patch info ends with
        // noInternetMessage.
        EXPECT_EQ(record.message != noInternetMessage, row.accepted) << record.message;
        EXPECT_EQ(highestAcceptedRelease(recordFile, publicKey), row.highestAfter);
        if (!row.said.empty()) {
            EXPECT_NE(allRefusals().find(row.said), std::string::npos)
                << "expected '" << row.said << "' in:\n"
                << allRefusals();
        }
        EXPECT_EQ(readFile(target), "a file of the player's, not the record");
        EXPECT_EQ(outsideDataFolder(outsideGameFolder()), outsideDataFolder(before))
            << "nothing is written outside the data folder";
        if (row.accepted) {
            // Both copies are whole regular files again, the damaged one aside.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(recordFile)));
            EXPECT_EQ(readFile(recordFile), readFile(releaseRecordCopyOf(recordFile)));
            // Only rows that say 'kept aside as' had a readable damaged text; it must be moved to
            // releases.txt.damaged-1 unchanged.
            if (row.said == "kept aside as") {
                EXPECT_EQ(readFile(data / "releases.txt.damaged-1"), row.record);
            }
            if (row.plant) {
                // A planted folder or link is moved aside as damaged-1; symlink_status finds a
                // moved link even though it is not followed.
                EXPECT_TRUE(fs::exists(fs::symlink_status(data / "releases.txt.damaged-1")));
            }
        } else if (row.record != "-" && !row.plant) {
            EXPECT_EQ(readFile(recordFile), row.record) << "a refusing run leaves the record";
        }
    }
}

// The record of accepted releases never fails open: what editors and other
// systems add to a line is read, one damaged copy is made up for by the
// other, and a copy that cannot be read is kept aside and said.
TEST_F(SignedReleaseTest, RecordDamage) {
    namespace fs = std::filesystem;
    const std::string line = publicKey + " 5\n";
    // Makes a directory at the record path with a subfolder inside it.
    const auto folderAt = [](const fs::path& record) { fs::create_directories(record / "x"); };
    // Rows whose record or copy still reads release 5 refuse the served 4; where one copy is
    // readable, 6 is accepted and the damaged one kept aside; unreadable in both reads as not
    // known, 0, and refuses even 6. The OTHERKEY and otherKey lines show lines of other keys do
    // not count.
    checkRecordDamage({
        {"CRLF", publicKey + " 5\r\n", std::nullopt, {}, 4, false, "older than release 5"},
        {"a byte order mark",
         "\xEF\xBB\xBF" + line,
         std::nullopt,
         {},
         4,
         false,
         "older than release 5"},
        {"blanks around, between and blank lines",
         "\n  \t\n " + publicKey + " \t 5  \nOTHERKEY= 3\n\n",
         std::nullopt,
         {},
         4,
         false,
         "older than release 5"},
        {"CRLF, a newer release",
         otherKey + " 9\r\n" + publicKey + " 5\r\n",
         std::nullopt,
         {},
         6,
         true,
         "",
         6},
        {"garbage, the copy readable",
         "\x01\x7f garbage\xff\n",
         line,
         {},
         4,
         false,
         "older than release 5"},
        {"garbage, the copy readable, a newer release",
         "5 5 5\n",
         line,
         {},
         6,
         true,
         "kept aside as",
         6},
        {"the copy garbage, the record readable",
         line,
         "release five",
         {},
         4,
         false,
         "older than release 5"},
        {"empty (an old launcher cut by a power cut)",
         "",
         std::nullopt,
         {},
         4,
         false,
         "not known",
         0},
        {"garbage in both copies, a newer release",
         publicKey + " 5x\n",
         "\0\0",
         {},
         6,
         false,
         "not known",
         0},
        {"a folder at the record's name, the copy readable", "-", line, folderAt, 6, true,
         "is not a file", 6},
        {"a folder at the record's name alone", "-", std::nullopt, folderAt, 6, false, "not known",
         0},
    });
}

// A link planted at the record's name is never followed: it counts as a
// damaged copy and is replaced, its target untouched.
TEST_F(SignedReleaseTest, RecordDamageByALink) {
    namespace fs = std::filesystem;
    const std::string line = publicKey + " 5\n";
    // The link points at the outside file, so a write that followed it would change the text
    // checkRecordDamage checks.
    const auto linkAt = [this](const fs::path& record) {
        fs::create_symlink(linkTarget(), record);
    };
    // With 4 served, the copy's 5 refuses the run; with 6 the link is reported and replaced by a
    // regular file.
    checkRecordDamage({
        {"a planted link, the copy readable", "-", line, linkAt, 4, false, "older than release 5"},
        {"a planted link, the copy readable, a newer release", "-", line, linkAt, 6, true,
         "is a symbolic link", 6},
    });
}

// A record that cannot be read at all is not taken for "nothing accepted":
// runs refuse until the player's own repair, a full check, accepts the
// server's release anew and says so; the damaged record stays, aside.
TEST_F(SignedReleaseTest, AFullCheckStartsAnUnreadableRecordAnew) {
    Release release;
    release.number = 3;
    release.files.push_back({"kept.txt", "a file the list names"});
    publish(release);
    PatcherEnvironment environment = signedEnvironment();
    environment.dataFolder = temporary.path() / "data";
    // signedEnvironment's state file already lies in temporary/data, the dataFolder set above.
    const std::filesystem::path recordFile = *environment.trust.stateFile;
    writeFile(recordFile, publicKey + " 1");
    // The second write replaces the first, so the record ends up as 40 zero bytes.
    writeFile(recordFile, std::string(40, '\0'));

    Patcher normal(environment);
    // A normal run refuses and points the player to the full check.
    EXPECT_EQ(runToEnd(normal, false).message, noInternetMessage);
    EXPECT_NE(allRefusals().find("kestrel sync --full-check"), std::string::npos) << allRefusals();

    Patcher repair(environment);
    // The full check accepts release 3 and says so, and the unreadable record is kept as
    // .damaged-1.
    EXPECT_EQ(runToEnd(repair, true).message, filesUpdatedMessage);
    EXPECT_NE(allRefusals().find("A full check accepts release 3"), std::string::npos)
        << allRefusals();
    EXPECT_EQ(highestAcceptedRelease(recordFile, publicKey), 3u);
    EXPECT_EQ(readFile(recordFile.string() + ".damaged-1"), std::string(40, '\0'));

    // The repaired record holds again: release 2 is a step back.
    release.number = 2;
    publish(release);
    Patcher later(environment);
    EXPECT_EQ(runToEnd(later, true).message, noInternetMessage);
    EXPECT_TRUE(std::filesystem::exists(recordFile.string() + ".damaged-1"))
        << "a full check keeps what was kept aside";
}

// A data folder that cannot be written is said, naming the folder, and the
// release is still taken: the record it could not raise keeps what it held.
TEST_F(SignedReleaseTest, AnUnwritableDataFolderIsSaid) {
    Release release;
    release.files.push_back({"kept.txt", "a file the list names"});
    publish(release);
    PatcherEnvironment environment = signedEnvironment();
    // A file where the data folder should be stops root too.
    const std::filesystem::path data = temporary.path() / "data";
    writeFile(data, "a file, not a folder");
    // The state file path lies below a regular file, so no write to it can succeed.
    environment.trust.stateFile = data / std::string(releaseStateFileName);
    const std::set<std::string> before = outsideGameFolder();
    Patcher patcher(environment);
    // The run still updates files; only the record cannot be raised.
    EXPECT_EQ(runToEnd(patcher, false).message, filesUpdatedMessage);
    EXPECT_NE(allRefusals().find("The data folder " + data.string() + " cannot be written"),
              std::string::npos)
        << allRefusals();
    // Nothing else outside the game folder changes, and the file at the data path keeps its text.
    EXPECT_EQ(outsideGameFolder(), before);
    EXPECT_EQ(readFile(data), "a file, not a folder");
}

// A launcher without a key reads a signed tree as it reads any tree: the
// extra keys, the signature line and the fourth field change nothing for
// it, and a missing or damaged signature does not matter.
TEST_F(SignedReleaseTest, ALauncherWithoutAKeyTakesSignedTreesAsBefore) {
    Release release;
    release.files.push_back({"kept.txt", "a file the list names"});
    const std::string text = patchInfoText(patchInfoOf(release, server.base()));
    // Three texts: plain, with a valid signature line, and with a line whose value is not a
    // signature.
    const std::string cases[] = {text, withSignatureLine(text, *signer),
                                 text + signatureLine("not a signature")};
    for (const std::string& patchInfo : cases) {
        SCOPED_TRACE(patchInfo);
        // Removed each round so every run has to download b.pbo again.
        std::filesystem::remove(game / "data/b.pbo");
        publish(release);
        server.setFile("/dayz/latest.txt", patchInfo);
        server.setFile("/dayz/latest.txt.sig", "not a signature");
        PatcherEnvironment environment = signedEnvironment();
        // An empty trust turns off every signature check; the run never asks for latest.txt.sig.
        environment.trust = {};
        Patcher patcher(std::move(environment));
        const RunRecord record = runToEnd(patcher, false);

        EXPECT_EQ(record.message, filesUpdatedMessage);
        // The request count is cumulative over the rows, so zero means no row ever requested
        // latest.txt.sig.
        EXPECT_EQ(server.requestsFor("/dayz/latest.txt.sig"), 0);
        EXPECT_EQ(readFile(game / "data/b.pbo"), release.files[1].content);
        EXPECT_EQ(allRefusals(), "");
    }
}

}  // namespace

/*
 * Implements kestrel inspect, which reads the update tree at one server, prints what it says and
 * changes nothing. The command line is first checked into InspectOptions. Inspection then fetches
 * latest.txt through a single HttpSession, prints the patch info and, when given a key, checks its
 * signature. It then fetches the checksum list from the first update server that the patch info
 * names, to count its files and bytes; with a key, the list's SHA-256 must also match the signed
 * patch info. Each failure of the run goes to standard error as one line prefixed "kestrel
 * inspect:" and makes the exit code exitFailed.
 */
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "net/http_session.hpp"
#include "patcher/digest/file_digest.hpp"
#include "patcher/release/release_key.hpp"
#include "patcher/release/signed_release.hpp"
#include "patcher/tree/checksum_list.hpp"
#include "patcher/tree/patch_info.hpp"
#include "patcher/tree/update_tree.hpp"
#include "tools/command_line.hpp"
#include "tools/commands.hpp"
#include "tools/publish.hpp"
#include "tools/sync_display.hpp"
#include "util/file_system.hpp"
#include "util/text.hpp"

namespace {

constexpr const char* inspectHelp =
    R"(Usage: kestrel inspect SERVER [--public-key KEY]

Prints what the update tree served at SERVER (a base address, as given to
kestrel sync --patch-server) says, and changes nothing:
  the release number, its expiry and where its signature is (signed
  trees), the update servers,
  the published launcher's MD5, SHA-256 and size, and the number of files
  and their total size in the checksum list of the first update server.

Options:
  --public-key KEY  also check the tree as a launcher with that release key
                    would: the signature line of latest.txt (or, in a tree
                    signed before it had one, latest.txt.sig) is the
                    signature of latest.txt by KEY, the release keys are
                    usable and not expired, and
                    the checksum list has the SHA-256 latest.txt names.
                    KEY is the base64 text of the key or a KEYFILE.pub of
                    `kestrel keygen`
  -h, --help        this help

Requests ask caches for a fresh answer, as the launcher's do.

Exit codes:
  0  the tree was read (and, with --public-key, verifies)
  1  latest.txt or the checksum list could not be fetched or read, or,
     with --public-key, the tree does not verify; the reason is on
     standard error
  2  bad usage: no SERVER, a malformed address or key
)";

// Filled only by inspectOptionsOf, so the server address is already normalized and the key, when
// set, has passed releaseKeyOf.
struct InspectOptions {
    std::string server;     // normalized base address
    std::string publicKey;  // base64; "": no check
};

const std::vector<OptionSpec> inspectOptionSpecs = {{"public-key"}};

// Exactly one positional SERVER is required; a bad address or key is refused with the error
// sentence alone, while a missing or extra SERVER also gets the help hint.
std::optional<InspectOptions> inspectOptionsOf(const ParsedArguments& arguments,
                                               const UsageErrors& usage) {
    if (arguments.positional.size() != 1) {
        usage.refuseWithHelpHint(arguments.positional.empty() ? "SERVER is required"
                                                              : "one SERVER only");
        return std::nullopt;
    }
    InspectOptions options;
    std::string error;
    const auto server = normalizedServerAddress(arguments.positional.front(), error);
    if (!server) {
        usage.refuse(error);
        return std::nullopt;
    }
    options.server = *server;
    // Given more than once, only the last --public-key counts.
    if (const auto text = arguments.last("public-key")) {
        const auto key = releaseKeyOf(*text);
        if (!key) {
            usage.refuse(
                "--public-key takes the base64 text of a release key or a KEYFILE.pub made by "
                "kestrel keygen, not '",
                *text, "'");
            return std::nullopt;
        }
        options.publicKey = *key;
    }
    return options;
}

// "2030-01-31T18:00:00Z, in about 3 days", or how long ago it passed.
std::string expiryText(const std::string& expires) {
    using namespace std::chrono;
    // An expiry that does not parse is shown as given, not rejected.
    const auto time = utcTimeOf(expires);
    if (!time) {
        return expires + " (not a UTC time)";
    }
    // Rounded to whole days, so 3.4 days left prints "in about 3 days" and 0.4 days rounds to 0,
    // printing "within a day"; the count goes unused once the time has passed.
    const auto left = round<days>(*time - system_clock::now()).count();
    if (*time <= system_clock::now()) {
        return expires + ", expired";
    }
    return expires + (left < 1 ? ", within a day" : ", in about " + std::to_string(left) + " days");
}

class Inspection {
public:
    Inspection(const InspectOptions& options, Console& console)
        : options_(options), console_(console) {
        // Every transfer that did not complete leaves its description here, so fetch can report
        // the most recent reason instead of a bare failure.
        session_.setObserver([this](const TransferReport& report) {
            if (!report.completed()) {
                failures_.push_back(describeTransfer(report));
            }
        });
    }

    // The checksum list is fetched and counted even after the signature failed, so the output
    // stays complete; a false verified still makes the exit code exitFailed.
    int run() {
        const std::string root = options_.server + std::string(UpdateTree::gameRoot);
        const std::string url = root + std::string(UpdateTree::patchInfoFile);
        std::string body;
        if (!fetch(url, body)) {
            return exitFailed;
        }
        std::optional<PatchInfo> info = parsePatchInfo(body);
        if (!info) {
            return fail(url + " is not a patch info file");
        }
        print(url, *info);
        bool verified = true;
        if (!options_.publicKey.empty()) {
            verified = verifySignature(root, url, body, *info);
        }
        // With no update server the listing ends here, and only the signature result decides the
        // exit code.
        const std::vector<std::string> servers = splitNonEmpty(info->updateServers, ';');
        if (servers.empty()) {
            console_.out << "Checksum list: none (no update server: launchers update nothing)\n";
            return verified ? exitDone : exitFailed;
        }
        const std::string listUrl = servers.front() + std::string(UpdateTree::gameRoot) +
                                    std::string(UpdateTree::checksumsFile);
        std::string list;
        if (!fetch(listUrl, list)) {
            return exitFailed;
        }
        // Sizes are summed as 64-bit counts; an empty list prints "0 files".
        std::uint64_t bytes = 0;
        const std::vector<ChecksumEntry> entries = parseChecksumList(list);
        for (const ChecksumEntry& entry : entries) {
            bytes += entry.size;
        }
        console_.out << "Checksum list: " << listUrl << ", " << entries.size()
                     << (entries.size() == 1 ? " file, " : " files, ") << byteText(bytes) << '\n';
        // Skipped when the signature failed, since that case already printed "Verified: no"; the
        // hash a signed patch info names is only checked once its signature held.
        if (!options_.publicKey.empty() && verified) {
            if (sha256Hex(list) != info->checksumsSha256) {
                console_.out << "Verified: no\n";
                return fail(listUrl + ": its SHA-256 " + sha256Hex(list) + " is not " +
                            info->checksumsSha256 + ", the one the signed patch info names");
            }
            console_.out << "Verified: yes, with the release key " << options_.publicKey << " ("
                         << (hasInlineSignature(*info) ? "the signature line of latest.txt"
                                                       : "latest.txt.sig")
                         << ")\n";
        }
        return verified ? exitDone : exitFailed;
    }

private:
    // Asks for a fresh answer instead of a cached copy; on failure it writes the reason to
    // standard error itself, so callers just return exitFailed.
    bool fetch(const std::string& url, std::string& body) {
        TransferOptions transfer;
        transfer.cachedCopy = CachedCopy::Refused;
        if (session_.downloadToString(url, body, transfer)) {
            return true;
        }
        fail(failures_.empty() ? url + " could not be fetched" : failures_.back());
        return false;
    }

    int fail(const std::string& why) {
        console_.err << "kestrel inspect: " << why << '\n';
        return exitFailed;
    }

    void print(const std::string& url, const PatchInfo& info) {
        std::ostream& out = console_.out;
        out << "Patch info: " << url << '\n';
        out << "Release: " << (info.release.empty() ? "none (not signed)" : info.release) << '\n';
        out << "Expires: " << (info.expires.empty() ? "never" : expiryText(info.expires)) << '\n';
        // A signed tree without an inline signature is taken to carry latest.txt.sig; an unsigned
        // one prints no Signature line.
        if (hasInlineSignature(info)) {
            out << "Signature: the last line of latest.txt\n";
        } else if (!info.release.empty()) {
            out << "Signature: latest.txt.sig (none in latest.txt: signed by an older kestrel)\n";
        }
        out << "Update servers: " << (info.updateServers.empty() ? "none" : info.updateServers)
            << '\n';
        out << "Launcher: MD5 " << info.launcherDigest;
        if (!info.launcherSha256.empty()) {
            out << ", SHA-256 " << info.launcherSha256;
        }
        out << ", " << info.launcherSize << " bytes\n";
    }

    // Whether the launcher's checks of the patch info hold, as if it had
    // accepted no release before; the reason otherwise.
    bool verifySignature(const std::string& root, const std::string& url, const std::string& body,
                         PatchInfo& info) {
        // The key text already passed releaseKeyOf while parsing, which this dereference relies
        // on.
        const std::string key = *releaseKeyFromText(options_.publicKey);
        std::string problem;
        std::optional<std::uint64_t> release;
        if (hasInlineSignature(info)) {
            // Both checks get 0 as the last accepted release, and fill problem with the reason
            // when they return none.
            release = acceptableInlineRelease(key, body, info, 0, problem);
        } else {
            std::string signature;
            // An older tree keeps its signature in a separate file, which must itself be fetched;
            // failing that fetch counts as not verified.
            if (!fetch(root + std::string(UpdateTree::patchInfoSignatureFile), signature)) {
                console_.out << "Verified: no\n";
                return false;
            }
            release = acceptableRelease(key, signature, body, info, 0, problem);
        }
        if (!release) {
            console_.out << "Verified: no\n";
            fail(url + ": " + problem);
            return false;
        }
        return true;
    }

    // Held by reference: an Inspection must not outlive the options it was built from, as in
    // inspectCommand.
    const InspectOptions& options_;
    Console& console_;
    HttpSession session_;
    std::vector<std::string> failures_;
};

}  // namespace

// Parsing, help and option checks come from parseAndRun; the lambda only builds an Inspection over
// the checked options and runs it.
int inspectCommand(std::span<const std::string> arguments, Console& console) {
    return parseAndRun("inspect", arguments, console, inspectOptionSpecs, inspectHelp,
                       inspectOptionsOf, [&](const InspectOptions& options) {
                           Inspection inspection(options, console);
                           return inspection.run();
                       });
}

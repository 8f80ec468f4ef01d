/*
 * Implements `kestrel keygen`. parseAndRun takes the command line, which keygenOptionsOf accepts
 * only with exactly one KEYFILE. runKeygen then has generateReleaseKey write the key pair, prints
 * the public key on standard output and the two file names on standard error. A failed generation
 * ends in exitFailed with the reason on standard error.
 */
#include <filesystem>
#include <optional>
#include <string>

#include "tools/command_line.hpp"
#include "tools/commands.hpp"
#include "tools/release_signing.hpp"

namespace {

constexpr const char* keygenHelp =
    R"(Usage: kestrel keygen KEYFILE

Makes the Ed25519 key pair that signs a community's releases:
  KEYFILE       the private key (PEM), readable by its owner only; never
                printed. Keep it off the servers: whoever holds it can make
                every player's launcher install and run anything.
  KEYFILE.pub   the public key, one line of base64, also printed

Build the launcher with the public key (cmake -DLAUNCHER_RELEASE_PUBLIC_KEY=...)
and publish with `kestrel publish --signing-key KEYFILE`; `kestrel sync
--public-key KEYFILE.pub` checks a tree the same way.

An existing KEYFILE or KEYFILE.pub (a file, a folder or a symbolic link) is
never overwritten nor followed: the command stops and makes no key.

Options:
  -h, --help    this help
)";

// The only input of the command; the path of the public key is derived from it by publicKeyFileOf,
// not stored here.
struct KeygenOptions {
    std::filesystem::path keyFile;
};

// None after saying on standard error why the command line is refused.
std::optional<KeygenOptions> keygenOptionsOf(const ParsedArguments& arguments,
                                             const UsageErrors& usage) {
    // Both `kestrel keygen` with no argument and `kestrel keygen a b` are refused here, before any
    // key is made.
    if (arguments.positional.size() != 1) {
        usage.refuseWithHelpHint("give exactly one KEYFILE");
        return std::nullopt;
    }
    return KeygenOptions{arguments.positional.front()};
}

int runKeygen(const KeygenOptions& options, Console& console) {
    std::string error;
    // An empty result means no key was made, and `error` then holds the reason.
    const auto publicKey = generateReleaseKey(options.keyFile, error);
    if (!publicKey) {
        console.err << "kestrel keygen: " << error << '\n';
        return exitFailed;
    }
    // Standard output carries the public key line alone, so it can be redirected; the file names
    // below go to standard error.
    console.out << *publicKey << '\n';
    console.err << "Private key: " << options.keyFile.string()
                << " (keep it off the servers)\nPublic key:  "
                << publicKeyFileOf(options.keyFile).string() << '\n';
    return exitDone;
}

}  // namespace

int keygenCommand(std::span<const std::string> arguments, Console& console) {
    // The lambda holds `console` by reference, which stays valid because parseAndRun runs it
    // during this call.
    return parseAndRun("keygen", arguments, console, {}, keygenHelp, keygenOptionsOf,
                       [&](const KeygenOptions& options) { return runKeygen(options, console); });
}

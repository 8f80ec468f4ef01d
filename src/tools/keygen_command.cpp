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

An existing KEYFILE is never overwritten.

Options:
  -h, --help    this help
)";

}  // namespace

int keygenCommand(std::span<const std::string> arguments, Console& console) {
    std::string error;
    const auto parsed = parseArguments(arguments, {}, error);
    if (!parsed) {
        console.err << "kestrel keygen: " << error
                    << "\n(kestrel keygen --help shows the options)\n";
        return 2;
    }
    if (parsed->help) {
        console.out << keygenHelp;
        return 0;
    }
    if (parsed->positional.size() != 1) {
        console.err << "kestrel keygen: give exactly one KEYFILE\n"
                    << "(kestrel keygen --help shows the options)\n";
        return 2;
    }
    const std::string& keyFile = parsed->positional.front();
    const auto publicKey = generateReleaseKey(keyFile, error);
    if (!publicKey) {
        console.err << "kestrel keygen: " << error << '\n';
        return 1;
    }
    console.out << *publicKey << '\n';
    console.err << "Private key: " << keyFile
                << " (keep it off the servers)\nPublic key:  " << publicKeyFileOf(keyFile).string()
                << '\n';
    return 0;
}

// Both programs, run as processes, say which build they are: version,
// system, built-in servers and release key.

#include <gtest/gtest.h>

#include <string>

#include "patcher/build_identity.hpp"
#include "settings/launcher_settings.hpp"
#include "support/program_output.hpp"

namespace {

// What this build must print, written out from its settings.
std::string expectedVersion(const std::string& program) {
    // The expected first line is the program name passed in, the version from LauncherSettings and
    // the fixed system name in brackets, so a change to the version setting changes the expected
    // text with it.
    std::string text = program + " " + std::string(LauncherSettings::version) + " (Linux)\n";
    text += "Built-in servers:";
    // Each built-in server is added after a single blank. An empty list leaves the line as
    // "Built-in servers:" with nothing after it.
    for (const std::string& server : builtInServers()) {
        text += " " + server;
    }
    text += "\nRelease key: ";
    // An empty release key selects the MD5-only line. Otherwise the key's fingerprint is printed,
    // with "?" where releaseKeyFingerprint gives no value.
    if (LauncherSettings::releasePublicKey.empty()) {
        text += "none (releases are checked by their MD5 digests only)\n";
    } else {
        text += "SHA-256 fingerprint " +
                releaseKeyFingerprint(LauncherSettings::releasePublicKey).value_or("?") + "\n";
    }
    return text;
}

TEST(ProgramVersionTest, BothProgramsPrintTheirBuild) {
    TemporaryFolder folder;
    struct Case {
        const char* executable;
        std::string name;
    };
    const Case cases[] = {
        {KESTREL_PROGRAM, "kestrel"},
        {LAUNCHER_PROGRAM, "kestrelmor-launcher"},
    };
    for (const Case& row : cases) {
        // Both rows run the same three checks, so the trace names which executable failed.
        SCOPED_TRACE(row.executable);
        const ProgramOutput result = runProgramOutput(row.executable, {"--version"}, folder.path());
        // Standard error is streamed into the exit-code check, so a failed run shows its own
        // message.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, expectedVersion(row.name));
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace

// kestrel: the command-line companion of the launcher (publish, keygen,
// inspect, serve, sync).

#include <csignal>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/user_agent.hpp"
#include "patcher/build_identity.hpp"
#include "tools/command_line.hpp"
#include "tools/commands.hpp"
#include "tools/terminal.hpp"

namespace {

// As servers see this program in the User-Agent of its requests.
constexpr std::string_view programName = "kestrel";

// Printed on standard output with exitDone when asked for. It goes to standard error with
// exitBadUsage when no command or an unknown one is given.
constexpr const char* mainHelp =
    R"(Usage: kestrel COMMAND [OPTIONS]

The command-line companion of the Kestrelmor launcher.

Commands:
  publish   make an update tree from a game folder and a launcher
  keygen    make the key pair that signs a community's releases
  inspect   print what a served update tree says, and check its signature
  serve     serve a folder over HTTP, for local use and the demo
  sync      bring a game folder up to date without a window

`kestrel COMMAND --help` shows the options of each command.
`kestrel --version` shows the version, the system, the built-in servers and
the release key of this build.

Exit codes, for every command:
  0  done
  1  the work failed (a server, a file or a folder did not allow it); the
     reason is on standard error
  2  bad usage: an unknown command or option, a missing or bad value such as
     an address that is not http:// or https://; nothing was done
)";

// sig_atomic_t and volatile let the signal handler write it while the serve loop reads it. Only
// onStopSignal sets it, and nothing resets it.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int) {
    // The handler only sets the flag, which is about all a signal handler may safely do.
    stopSignal = 1;
}

}  // namespace

// Only the first argument is taken as the command, so `kestrel --verbose publish` is refused as
// unknown command '--verbose'.
int main(int argc, char** argv) {
    setProgramName(programName);
    // Skips argv[0]; a lone `kestrel` leaves this empty.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    Console console{std::cin, std::cout, std::cerr, isTerminal(StandardStream::Input),
                    isTerminal(StandardStream::Output)};
    if (arguments.empty()) {
        std::cerr << mainHelp;
        return exitBadUsage;
    }
    const std::string& command = arguments.front();
    // The arguments after the command, e.g. size 0 for `kestrel keygen`; it borrows from
    // `arguments`, which outlives every command call.
    const std::span<const std::string> rest(arguments.data() + 1, arguments.size() - 1);
    if (command == "-h" || command == "--help" || command == "help") {
        std::cout << mainHelp;
        return exitDone;
    }
    if (command == "--version") {
        std::cout << versionText(programName);
        return exitDone;
    }
    if (command == "publish") {
        return publishCommand(rest, console);
    }
    if (command == "keygen") {
        return keygenCommand(rest, console);
    }
    if (command == "inspect") {
        return inspectCommand(rest, console);
    }
    if (command == "serve") {
        // The handlers are installed only for serve, so Ctrl+C still ends the other commands at
        // once. serve instead polls the flag through the lambda and stops on its own.
        std::signal(SIGINT, onStopSignal);
        std::signal(SIGTERM, onStopSignal);
        return serveCommand(rest, console, {{}, [] { return stopSignal != 0; }});
    }
    if (command == "sync") {
        return syncCommand(rest, console);
    }
    std::cerr << "kestrel: unknown command '" << command << "'\n\n" << mainHelp;
    return exitBadUsage;
}

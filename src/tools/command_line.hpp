#pragma once
// The arguments of one kestrel subcommand: "--name value", "--name=value",
// switches without a value, repeated options and positional arguments.
// Knows nothing of what the options mean; an unknown option or a missing
// value is an error with a sentence for the user. Also the exit codes every
// command shares and the one way a command refuses its command line.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/console.hpp"

// Exit codes of every kestrel command.
inline constexpr int exitDone = 0;
inline constexpr int exitFailed = 1;    // the work failed; the reason is on standard error
inline constexpr int exitBadUsage = 2;  // nothing was done

struct OptionSpec {
    std::string name;  // without the leading "--"
    bool takesValue = true;
};

struct ParsedArguments {
    std::map<std::string, std::vector<std::string>> options;  // every value, in order
    std::vector<std::string> positional;
    bool help = false;  // "-h" or "--help" anywhere

    bool has(const std::string& name) const { return options.count(name) != 0; }
    // The last value given for the option, if any.
    std::optional<std::string> last(const std::string& name) const;
    std::vector<std::string> all(const std::string& name) const;
};

// None with `error` set when an argument is not understood.
std::optional<ParsedArguments> parseArguments(std::span<const std::string> arguments,
                                              const std::vector<OptionSpec>& known,
                                              std::string& error);

// A whole number from `lowest` to `highest`, digits only; none otherwise.
std::optional<std::uint64_t> wholeNumberOf(std::string_view text, std::uint64_t lowest,
                                           std::uint64_t highest);

// Bytes per second written as curl's --limit-rate takes them: digits, then
// optionally K, M or G (either case, powers of 1024): "500K", "2M". None
// for anything else, zero included.
std::optional<std::uint64_t> byteRateOf(std::string_view text);

// The release key of a --public-key argument: its base64 text, or a file
// (KEYFILE.pub) holding it; none when neither is a release key. Checked
// while parsing, so that a mistyped key is bad usage and not a run that
// refuses every server.
std::optional<std::string> releaseKeyOf(const std::string& argument);

// Says on standard error why `kestrel COMMAND` refuses its command line, as
// "kestrel COMMAND: why"; the command then exits with exitBadUsage.
class UsageErrors {
public:
    UsageErrors(std::string_view command, std::ostream& err) : command_(command), err_(err) {}

    // A bad value or argument: the sentence names it.
    template <typename... Parts>
    void refuse(const Parts&... why) const {
        err_ << "kestrel " << command_ << ": ";
        (err_ << ... << why);
        err_ << '\n';
    }

    // A line that lacks or misnames an option: the sentence also points to
    // the list of options.
    template <typename... Parts>
    void refuseWithHelpHint(const Parts&... why) const {
        refuse(why...);
        err_ << "(kestrel " << command_ << " --help shows the options)\n";
    }

private:
    std::string_view command_;
    std::ostream& err_;
};

// One kestrel command from its arguments to its exit code, in the order every
// command keeps: the arguments parsed against `known`, "--help" answered
// with `help`, `optionsOf` checking them into the command's options (none
// after it refused them), and `run` doing the work with those options.
template <typename OptionsOf, typename Run>
int parseAndRun(std::string_view command, std::span<const std::string> arguments, Console& console,
                const std::vector<OptionSpec>& known, std::string_view help, OptionsOf optionsOf,
                Run run) {
    const UsageErrors usage(command, console.err);
    std::string error;
    const auto parsed = parseArguments(arguments, known, error);
    if (!parsed) {
        usage.refuseWithHelpHint(error);
        return exitBadUsage;
    }
    if (parsed->help) {
        console.out << help;
        return exitDone;
    }
    const auto options = optionsOf(*parsed, usage);
    return options ? run(*options) : exitBadUsage;
}

// `text` with each placeholder replaced by its value, for help texts that
// show a default kept elsewhere.
std::string withValues(std::string text,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> values);

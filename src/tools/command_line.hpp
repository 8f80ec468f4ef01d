#pragma once
// The arguments of one kestrel subcommand: "--name value", "--name=value",
// switches without a value, repeated options and positional arguments.
// Knows nothing of what the options mean; an unknown option or a missing
// value is an error with a sentence for the user.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

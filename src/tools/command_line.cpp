/*
 * Parses command-line arguments against a list of known long options and checks their values.
 * Values can be whole numbers in a range, byte rates with a binary suffix, or release keys given
 * inline or through a file. withValues fills placeholders in a text.
 */
#include "tools/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "patcher/release/release_key.hpp"
#include "util/file_system.hpp"

std::optional<std::string> ParsedArguments::last(const std::string& name) const {
    const auto found = options.find(name);
    // A flag that was given holds "" and so yields an empty string, not nothing; for a repeated
    // option the last value wins.
    if (found == options.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second.back();
}

std::vector<std::string> ParsedArguments::all(const std::string& name) const {
    const auto found = options.find(name);
    // Returns a copy of every value in the order given, or an empty list for an option never seen.
    return found == options.end() ? std::vector<std::string>{} : found->second;
}

std::optional<ParsedArguments> parseArguments(std::span<const std::string> arguments,
                                              const std::vector<OptionSpec>& known,
                                              std::string& error) {
    ParsedArguments parsed;
    bool onlyPositional = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // Plain words, a lone "-", and everything after "--" are positional.
        if (onlyPositional || argument.size() < 2 || argument[0] != '-' || argument == "-") {
            parsed.positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyPositional = true;
            continue;
        }
        if (argument == "-h" || argument == "--help") {
            parsed.help = true;
            continue;
        }
        // Any single-dash form other than -h is refused, so there are no short options.
        if (argument.rfind("--", 0) != 0) {
            error = "unknown option '" + argument + "'";
            return std::nullopt;
        }
        const auto equals = argument.find('=');
        // The name ends at the first '=': "--out=a=b" gives name "out" and value "a=b".
        const std::string name =
            argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const auto found = std::find_if(known.begin(), known.end(), [&](const OptionSpec& option) {
            return option.name == name;
        });
        if (found == known.end()) {
            error = "unknown option '--" + name + "'";
            return std::nullopt;
        }
        if (!found->takesValue) {
            if (equals != std::string::npos) {
                error = "option '--" + name + "' takes no value";
                return std::nullopt;
            }
            // Each occurrence of a flag adds an empty entry, so all() shows how often it was
            // given.
            parsed.options[name].push_back("");
            continue;
        }
        if (equals != std::string::npos) {
            parsed.options[name].push_back(argument.substr(equals + 1));
        } else if (index + 1 < arguments.size()) {
            parsed.options[name].push_back(arguments[++index]);
        } else {
            error = "option '--" + name + "' needs a value";
            return std::nullopt;
        }
    }
    return parsed;
}

std::optional<std::uint64_t> wholeNumberOf(std::string_view text, std::uint64_t lowest,
                                           std::uint64_t highest) {
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // For an unsigned number, from_chars accepts no sign or spaces and reports overflow as an
    // error. Requiring the end to be the text's end refuses trailing characters such as "12x".
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        number < lowest || number > highest) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::uint64_t> byteRateOf(std::string_view text) {
    std::uint64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'k':
            case 'K':
                unit = 1ULL << 10;
                break;
            case 'm':
            case 'M':
                unit = 1ULL << 20;
                break;
            case 'g':
            case 'G':
                unit = 1ULL << 30;
                break;
            default:
                break;
        }
    }
    // The suffix is dropped only when it was recognised, so "512" stays 512 bytes.
    if (unit > 1) {
        text.remove_suffix(1);
    }
    // The upper bound keeps the product within 64 bits. "512K" checks 512 against UINT64_MAX/1024
    // and returns 524288, while "K" alone leaves empty text and fails, as does "0".
    const auto number = wholeNumberOf(text, 1, UINT64_MAX / unit);
    if (!number) {
        return std::nullopt;
    }
    return *number * unit;
}

std::optional<std::string> releaseKeyOf(const std::string& argument) {
    std::string text = argument;
    std::error_code error;
    // An argument naming an existing regular file is replaced by that file's contents; any other
    // argument is taken as the key text itself.
    if (std::filesystem::is_regular_file(argument, error) && !readWholeFile(argument, text)) {
        return std::nullopt;
    }
    if (!releaseKeyFromText(text)) {
        return std::nullopt;
    }
    // Line endings are stripped only after releaseKeyFromText has accepted the text, so the
    // returned key has none trailing.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::string withValues(
    std::string text, std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    for (const auto& [placeholder, value] : values) {
        // The search resumes after the inserted value, so a value containing its own placeholder
        // is not expanded again. "{n} files" with {n}=3 gives "3 files".
        for (auto at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + value.size())) {
            text.replace(at, placeholder.size(), value);
        }
    }
    return text;
}

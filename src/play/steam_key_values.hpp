#pragma once
// Steam's text files of keys and values (libraryfolders.vdf,
// appmanifest_<number>.acf): a quoted key followed by a quoted value or by a
// block in braces of further keys. Only reads text: nothing here opens a
// file or knows what the keys mean.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One value with the keys that lead to it, outermost first. Steam's keys
// ignore letter case, so they are given in ASCII lower case; values are kept
// as written, escapes (\\ \" \n \t) undone.
struct SteamKeyValue {
    std::vector<std::string> keys;
    std::string value;

    bool operator==(const SteamKeyValue&) const = default;
};

// Every value of the text, in the order written. Comments (// to the end of
// the line) and platform conditions ([$LINUX]) are skipped; keys and values
// may also stand without quotes. None for a text that breaks the form (a
// key without a value, a brace that does not close or was never opened, an
// unfinished quote): Steam rewrites these files, so a damaged one is
// ignored whole rather than read in part.
std::optional<std::vector<SteamKeyValue>> parseSteamKeyValues(std::string_view text);

/*
 * Checks the reader for Steam's key-value text files and the search for Steam's own install of an
 * app. `parseSteamKeyValues` flattens nested blocks into a list of key paths with their values, or
 * gives nothing for damaged text. `steamRootFolders` finds Steam folders from HOME and
 * XDG_DATA_HOME, and `isSteamInstall` uses those roots with their library lists and app manifests
 * to accept only the exact folder a manifest names. The install tests write these files under a
 * temporary home and set the environment through `EnvironmentOverride`.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "play/steam_key_values.hpp"
#include "play/steam_library.hpp"
#include "support/environment.hpp"
#include "support/test_files.hpp"

namespace {

using Values = std::vector<SteamKeyValue>;

TEST(SteamKeyValues, ReadsSteamsFilesAndRefusesDamagedOnes) {
    struct ParseCase {
        const char* name;
        std::string text;
        std::optional<Values> expected;
    };
    // Each value's key path lists the enclosing block keys, outermost first. Keys are lower-cased
    // and values kept as written. A backslash before a quote, a backslash or t is undone, while an
    // unknown escape such as backslash-q keeps its backslash. Comments, bracketed conditions and
    // line endings are skipped, and unquoted words count as tokens. Empty text is an empty list,
    // not a failure.
    const std::vector<ParseCase> cases = {
        {"a library list as Steam writes it",
         "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/ann/.local/share/Steam\"\n"
         "\t\t\"apps\"\n\t\t{\n\t\t\t\"221100\"\t\t\"16000000000\"\n\t\t}\n\t}\n"
         "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games\"\n\t}\n}\n",
         Values{{{"libraryfolders", "0", "path"}, "/home/ann/.local/share/Steam"},
                {{"libraryfolders", "0", "apps", "221100"}, "16000000000"},
                {{"libraryfolders", "1", "path"}, "/mnt/games"}}},
        {"keys in lower case, values as written, escapes undone",
         "\"AppState\" { \"InstallDir\" \"DayZ \\\"Exp\\\"\" \"path\" \"C:\\\\Games\\\\Steam\" "
         "\"odd\" \"a\\qb\\tc\" }",
         Values{{{"appstate", "installdir"}, "DayZ \"Exp\""},
                {{"appstate", "path"}, "C:\\Games\\Steam"},
                {{"appstate", "odd"}, "a\\qb\tc"}}},
        {"comments, conditions, bare words and CRLF",
         "// written by Steam\r\n\"a\"\r\n{\r\n\tkey value [$LINUX]\r\n"
         "\t\"b\" \"2\" // the second\r\n}\r\n",
         Values{{{"a", "key"}, "value"}, {{"a", "b"}, "2"}}},
        {"nothing", "", Values{}},
        {"a block that never closes", "\"a\" { \"b\" \"1\"", std::nullopt},
        {"a brace closed twice", "\"a\" { \"b\" \"1\" } }", std::nullopt},
        {"a key without a value", "\"a\" { \"b\" }", std::nullopt},
        {"a quote that never ends", "\"a\" { \"b\" \"1 }", std::nullopt},
        {"a block without a key", "{ \"b\" \"1\" }", std::nullopt},
    };
    for (const ParseCase& testCase : cases) {
        EXPECT_EQ(parseSteamKeyValues(testCase.text), testCase.expected) << testCase.name;
    }
}

// A path as Steam writes it inside quotes: Windows paths have their
// backslashes doubled.
std::string steamQuoted(const std::filesystem::path& path) {
    // Escapes backslash and quote, the two characters that would otherwise change or end the
    // quoted string.
    std::string text = "\"";
    for (const char character : path.string()) {
        if (character == '\\' || character == '"') {
            text += '\\';
        }
        text += character;
    }
    return text + "\"";
}

std::string currentList(const std::vector<std::filesystem::path>& libraries) {
    // Lists each library under its index key with a path and an empty label, the shape of the
    // first parse case.
    std::string text = "\"libraryfolders\"\n{\n";
    for (std::size_t index = 0; index < libraries.size(); ++index) {
        text += "\t\"" + std::to_string(index) + "\"\n\t{\n\t\t\"path\"\t\t" +
                steamQuoted(libraries[index]) + "\n\t\t\"label\"\t\t\"\"\n\t}\n";
    }
    return text + "}\n";
}

// A manifest for the asked app id whose installdir names the folder under steamapps/common.
std::string manifest(const std::string& installFolder) {
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"221100\"\n\t\"name\"\t\t\"DayZ\"\n"
           "\t\"installdir\"\t\t" +
           steamQuoted(installFolder) + "\n}\n";
}

// Steam's own DayZ is the folder a manifest of DayZ names in one of the
// player's libraries; no other folder, however alike, is.
TEST(SteamLibrary, FindsSteamsOwnInstallOfTheGame) {
    enum class Where { SteamFolder, OtherLibrary };
    struct InstallCase {
        const char* name;
        bool listOtherLibrary;
        std::optional<std::string> libraryList;  // none: the list that fits listOtherLibrary
        Where manifestIn;
        std::string installFolder;  // empty: no manifest
        Where askedIn;
        std::string askedFolder;  // below steamapps/common
        bool expected;
    };
    // A folder counts only when it is steamapps/common/<installdir> of the library holding the
    // manifest, and that library is Steam's own or named in the list. Neighbours, subfolders, a
    // manifest in another library, an installdir climbing out with .. and unlisted libraries all
    // fail. A damaged list still leaves Steam's own library usable.
    const std::vector<InstallCase> cases = {
        {"the manifest's folder in Steam's own library", false, std::nullopt, Where::SteamFolder,
         "DayZ", Where::SteamFolder, "DayZ", true},
        {"the manifest's folder in a listed library", true, std::nullopt, Where::OtherLibrary,
         "DayZ", Where::OtherLibrary, "DayZ", true},
        {"a library the list does not name", false, std::nullopt, Where::OtherLibrary, "DayZ",
         Where::OtherLibrary, "DayZ", false},
        {"another folder of steamapps/common", false, std::nullopt, Where::SteamFolder, "DayZ",
         Where::SteamFolder, "DayZ Kestrelmor", false},
        {"a folder inside the install", false, std::nullopt, Where::SteamFolder, "DayZ",
         Where::SteamFolder, "DayZ/Addons", false},
        {"DayZ's folder in another library than the manifest's", true, std::nullopt,
         Where::SteamFolder, "DayZ", Where::OtherLibrary, "DayZ", false},
        {"no manifest", true, std::nullopt, Where::SteamFolder, "", Where::SteamFolder, "DayZ",
         false},
        {"a manifest naming a way out of steamapps/common", true, std::nullopt, Where::SteamFolder,
         "../../../../../../SteamLibrary/steamapps/common/DayZ", Where::OtherLibrary, "DayZ",
         false},
        {"a damaged list keeps Steam's own library", false, "\"libraryfolders\" { \"1\" {",
         Where::SteamFolder, "DayZ", Where::SteamFolder, "DayZ", true},
        {"a damaged list names no other library", true, "\"libraryfolders\" { \"1\" {",
         Where::OtherLibrary, "DayZ", Where::OtherLibrary, "DayZ", false},
    };
    for (const InstallCase& testCase : cases) {
        TemporaryFolder folder;
        const auto home = folder / "home";
        const auto steamFolder = home / ".local" / "share" / "Steam";
        const auto otherLibrary = folder / "SteamLibrary";
        const auto library = [&](Where where) {
            return where == Where::SteamFolder ? steamFolder : otherLibrary;
        };
        // Steam's own library is always listed first, as index 0.
        std::vector<std::filesystem::path> listed{steamFolder};
        if (testCase.listOtherLibrary) {
            listed.push_back(otherLibrary);
        }
        writeFile(steamFolder / "steamapps" / "libraryfolders.vdf",
                  testCase.libraryList.value_or(currentList(listed)));
        // An empty installFolder stands for no manifest.
        if (!testCase.installFolder.empty()) {
            writeFile(library(testCase.manifestIn) / "steamapps" / "appmanifest_221100.acf",
                      manifest(testCase.installFolder));
        }
        const auto asked =
            library(testCase.askedIn) / "steamapps" / "common" / testCase.askedFolder;
        std::filesystem::create_directories(asked);
        // The folder a manifest would name in Steam's own library always exists, so the
        // no-manifest case fails for lack of a manifest, not of a folder.
        std::filesystem::create_directories(steamFolder / "steamapps" / "common" / "DayZ");

        EnvironmentOverride environment;
        environment.set("HOME", home.string());
        // Unset, so the data folder falls back to HOME/.local/share, where steamFolder lies.
        environment.set("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(isSteamInstall(asked, "221100", steamRootFolders()), testCase.expected)
            << testCase.name;
        // The manifest's file name carries the asked id, so another id finds no manifest and fails
        // in every case.
        EXPECT_FALSE(isSteamInstall(asked, "1024020", steamRootFolders()))
            << testCase.name << ": another application's install";
    }
}

TEST(SteamLibrary, SteamsFoldersComeFromHomeAndTheDataFolder) {
    TemporaryFolder folder;
    const auto home = folder / "home";
    const auto data = folder / "data";
    const auto flatpak = home / ".var" / "app" / "com.valvesoftware.Steam" / "data" / "Steam";
    // Only these two folders get steamapps, so only they count as Steam's.
    for (const auto& steam : {data / "Steam", flatpak}) {
        std::filesystem::create_directories(steam / "steamapps");
    }
    // Without steamapps a folder is not Steam's.
    std::filesystem::create_directories(home / ".local" / "share" / "Steam");

    EnvironmentOverride environment;
    environment.set("HOME", home.string());
    environment.set("XDG_DATA_HOME", data.string());
    // The data folder's Steam comes before the one under .var.
    EXPECT_EQ(steamRootFolders(), (std::vector<std::filesystem::path>{data / "Steam", flatpak}));

    environment.set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(steamRootFolders(), std::vector<std::filesystem::path>{flatpak})
        << "a relative XDG_DATA_HOME is ignored";

    // XDG_DATA_HOME is still relative here, so with HOME gone neither source yields a folder.
    environment.set("HOME", std::nullopt);
    EXPECT_TRUE(steamRootFolders().empty()) << "no HOME, no Steam";
}

}  // namespace

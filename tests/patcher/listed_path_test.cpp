/*
 * Checks the helpers that turn a path from the checksum list into something usable:
 * isUnsafeListedPath refuses a path that could leave the game folder or that Windows cannot hold,
 * remoteUrlOf builds its server address, and localPathOf and localRelativePath join it to the game
 * folder.
 */
#include "patcher/tree/listed_path.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ListedPath, TellsPathsThatCouldLeaveTheGameFolder) {
    struct Case {
        std::string path;
        bool unsafe;
    };
    // Worked edges: "..a\\b..c\\.c" is safe but "..a\\b..\\.c" is not, since its component "b.."
    // ends with a dot; com1 and LPT9 are refused while com0 and com10 are not; a device name is
    // refused with any extension and in any folder; .kestrel-partial and .kestrel-lock count only
    // as the first component, in any letter case.
    const std::vector<Case> cases = {
        {"a.pbo", false},
        {"data\\sub\\a.pbo", false},
        {"@CF\\addons\\cf.pbo", false},
        {"my file.pbo", false},
        {"..a\\b..c\\.c", false},
        {"@CF\\addons\\console.pbo", false},
        {"com10.txt", false},
        {"com0.txt", false},
        {"lpt\\auxiliary.pbo", false},
        {"nul_.pbo", false},
        {"a.b c.pbo", false},
        {"\xF0\x9F\x8E\xAE.pbo", false},
        {"", true},
        {"..\\x", true},
        {"data\\..\\..\\x", true},
        {"data/../x", true},
        {".\\x", true},
        {"data\\.", true},
        {"\\abs", true},
        {"/abs", true},
        {"C:\\x", true},
        {"c:x", true},
        {"data\\\\x", true},
        {"data\\", true},
        {std::string("a\x01"
                     "b"),
         true},
        {"a\tb", true},
        {"a\rb", true},
        {std::string("a\x7f"), true},
        {".kestrel-partial\\x.pbo", true},
        {".KESTREL-Partial/x.pbo", true},
        {".kestrel-partial", true},
        {"data\\.kestrel-partial\\x.pbo", false},
        {".kestrel-partial2\\x.pbo", false},
        // The game folder's lock file, held by the running updater.
        {".kestrel-lock", true},
        {".Kestrel-Lock\\x.pbo", true},
        {"data\\.kestrel-lock", false},
        // Names Windows cannot hold, refused on every system alike.
        {"aux.pbo", true},
        {"Addons\\com1.txt", true},
        {"CON", true},
        {"nul", true},
        {"PrN.tar.gz", true},
        {"LPT9", true},
        {"data\\Aux\\x.pbo", true},
        {"a*b.pbo", true},
        {"a?b.pbo", true},
        {"a\"b.pbo", true},
        {"a<b.pbo", true},
        {"a>b.pbo", true},
        {"a|b.pbo", true},
        {"data\\a:stream", true},
        {"name.", true},
        {"name ", true},
        {"folder.\\x.pbo", true},
        {"folder \\x.pbo", true},
        {"..a\\b..\\.c", true},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(isUnsafeListedPath(testCase.path), testCase.unsafe)
            << "path '" << testCase.path << "' expected " << (testCase.unsafe ? "unsafe" : "safe");
    }
}

TEST(ListedPath, BuildsTheRemoteAddressWithSlashesAndEncoding) {
    struct Case {
        std::string path;
        std::string url;
    };
    const std::string root = "http://host:8/dayz";
    // Backslashes become slashes after "/DZKestrelmor/"; a space, a percent sign, ? and # and each
    // byte above 0x7F are percent-encoded in uppercase hex, while + ( ) ~ _ - stay as they are.
    const std::vector<Case> cases = {
        {"a.pbo", root + "/DZKestrelmor/a.pbo"},
        {"data\\sub\\a.pbo", root + "/DZKestrelmor/data/sub/a.pbo"},
        {"@CF\\my file.pbo", root + "/DZKestrelmor/@CF/my%20file.pbo"},
        {"100%.txt", root + "/DZKestrelmor/100%25.txt"},
        {"a?b#c.txt", root + "/DZKestrelmor/a%3Fb%23c.txt"},
        {"caf\xc3\xa9.txt", root + "/DZKestrelmor/caf%C3%A9.txt"},
        {"a+b(1)~_-.txt", root + "/DZKestrelmor/a+b(1)~_-.txt"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(remoteUrlOf(root, testCase.path), testCase.url) << "path " << testCase.path;
    }
}

TEST(ListedPath, JoinsToTheGameFolderWithSlashes) {
    // Both helpers turn every backslash into a separator.
    EXPECT_EQ(localPathOf("/games/DayZ", "data\\sub\\a.pbo"),
              std::filesystem::path("/games/DayZ/data/sub/a.pbo"));
    EXPECT_EQ(localRelativePath("data\\sub\\a.pbo"), "data/sub/a.pbo");
}

}  // namespace

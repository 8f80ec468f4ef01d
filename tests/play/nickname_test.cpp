/*
 * Checks that a nickname is loaded from the first line of a `nickName` file in the data folder and
 * saved back as that file's exact bytes. Each test points a `Nickname` at a fresh
 * `TemporaryFolder` and drives `text()` with `load()` and `save()`. A value set before a load
 * shows whether the load replaced it or left it alone.
 */
#include "play/nickname.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/test_files.hpp"

namespace {

std::string readBytes(const std::filesystem::path& path) {
    // Binary mode keeps CR bytes as they are, so the saved file is compared byte for byte.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
    // Binary mode, so the line-ending cases reach the file exactly as written.
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(Nickname, FirstLineOfTheFileIsTheNickname) {
    const struct {
        const char* name;
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"plain", "Ann", "Ann"},
        {"LF ends the line", "Ann\nBob\n", "Ann"},
        {"CR LF ends the line", "Ann\r\nBob", "Ann"},
        {"a lone CR is kept", "Ann\rB", "Ann\rB"},
        {"empty file, no nickname", "", ""},
        {"longer than the entry allows is loaded whole", "abcdefghijklmnopqrstuvwxyz",
         "abcdefghijklmnopqrstuvwxyz"},
        {"invalid bytes become U+FFFD", "A\xE9n", "A\xEF\xBF\xBDn"},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        writeBytes(folder.path() / "nickName", c.bytes);
        Nickname nickname(folder.path());
        // Set first so the empty-file case proves that load replaces the text with an empty one
        // instead of skipping.
        nickname.text().set("before");
        nickname.load();
        EXPECT_EQ(nickname.text().get(), c.expected) << c.name;
    }
}

TEST(Nickname, MissingFileLeavesTheNicknameAlone) {
    TemporaryFolder folder;
    Nickname nickname(folder.path());
    nickname.text().set("kept");
    nickname.load();
    EXPECT_EQ(nickname.text().get(), "kept");
    // An empty path stands for no data folder, and load then leaves the text untouched.
    Nickname unknownFolder({});
    unknownFolder.text().set("kept");
    unknownFolder.load();
    EXPECT_EQ(unknownFolder.text().get(), "kept") << "an unknown data folder skips loading";
}

TEST(Nickname, SavedNicknameIsTheFileAndReadsBack) {
    TemporaryFolder folder;
    Nickname nickname(folder.path());
    // A longer old file checks that save truncates instead of overwriting only the first bytes.
    writeBytes(folder.path() / "nickName", "an older and longer name\n");
    nickname.text().set("Ann");
    nickname.save();
    EXPECT_EQ(readBytes(folder.path() / "nickName"), "Ann") << "exactly three bytes, no line break";

    nickname.text().set("");
    nickname.save();
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "nickName"));
    EXPECT_EQ(readBytes(folder.path() / "nickName"), "") << "an empty nickname is an empty file";

    // Whatever a load produced reads back unchanged after a save.
    nickname.text().set("Jos\xC3\xA9");
    nickname.save();
    nickname.text().set("");
    nickname.load();
    EXPECT_EQ(nickname.text().get(), "Jos\xC3\xA9");
}

TEST(Nickname, UnwritableFileKeepsTheNicknameInMemory) {
    TemporaryFolder folder;
    Nickname nickname(folder.path());
    // A folder where the file should be: it cannot be opened for writing.
    std::filesystem::create_directory(folder.path() / "nickName");
    nickname.text().set("Ann");
    // The failed write must not throw; only the text in memory and the folder in the way are
    // checked afterwards.
    nickname.save();
    EXPECT_EQ(nickname.text().get(), "Ann");
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "nickName"));
}

}  // namespace

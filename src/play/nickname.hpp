#pragma once
// The player's nickname: the text that the nickname entry edits and the
// presence thread reads, and the one-line file nickName in the data folder
// that keeps it between runs. Loading and saving report nothing: a file
// that cannot be read leaves the nickname as it is, a file that cannot be
// written leaves it in memory only.

#include <filesystem>
#include <string>
#include <string_view>

#include "util/shared_text.hpp"

class Nickname {
public:
    // An empty data folder means the file is unknown: nothing is loaded or
    // saved.
    explicit Nickname(const std::filesystem::path& dataFolder);
    Nickname(const Nickname&) = delete;
    Nickname& operator=(const Nickname&) = delete;

    // Shared between the UI thread (load, typing, save) and the presence
    // thread.
    SharedText& text() { return text_; }
    const SharedText& text() const { return text_; }

    // Replaces the text with the file's first line, when the file can be
    // read.
    void load();
    // Writes the text alone (no line break) over the file.
    void save() const;

private:
    std::filesystem::path file_;
    SharedText text_;
};

// The nickname file inside a data folder; empty when the folder is unknown.
std::filesystem::path nicknameFile(const std::filesystem::path& dataFolder);

// The nickname a file's bytes hold: its first line without the line ending
// (LF or CR LF), made displayable.
std::string nicknameFromFileBytes(std::string_view bytes);

#pragma once
// The player's nickname: one process-wide text that the window edits and
// the presence thread reads, and the one-line file nickName in the data
// folder that keeps it between runs. Loading and saving report nothing: a
// file that cannot be read leaves the nickname as it is, a file that cannot
// be written leaves it in memory only.

#include <filesystem>
#include <string>
#include <string_view>

#include "util/shared_text.hpp"

// Shared between the UI thread (load, typing, save) and the presence thread.
SharedText& playerNickName();

// The nickname file inside a data folder; empty when the folder is unknown.
std::filesystem::path nicknameFile(const std::filesystem::path& dataFolder);

// The nickname a file's bytes hold: its first line without the line ending
// (LF or CR LF), made displayable.
std::string nicknameFromFileBytes(std::string_view bytes);

// Replaces playerNickName with the file's first line, when the file can be
// read. An empty data folder path skips loading.
void loadNickname(const std::filesystem::path& dataFolder);

// Writes playerNickName alone (no line break) over the file. An empty data
// folder path skips saving.
void saveNickname(const std::filesystem::path& dataFolder);

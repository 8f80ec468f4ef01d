#include "play/nickname.hpp"

#include <fstream>

#include "settings/launcher_settings.hpp"
#include "util/text.hpp"

Nickname::Nickname(const std::filesystem::path& dataFolder) : file_(nicknameFile(dataFolder)) {}

std::filesystem::path nicknameFile(const std::filesystem::path& dataFolder) {
    if (dataFolder.empty()) {
        return {};
    }
    return dataFolder / LauncherSettings::nicknameFileName;
}

std::string nicknameFromFileBytes(std::string_view bytes) {
    std::string_view line = bytes.substr(0, bytes.find('\n'));
    if (line.size() < bytes.size() && !line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return validUtf8(line);
}

void Nickname::load() {
    if (file_.empty()) {
        return;
    }
    std::ifstream file(file_, std::ios::binary);
    if (!file.is_open()) {
        return;
    }
    std::string firstLine;
    std::getline(file, firstLine);
    if (file.bad()) {
        return;
    }
    // getline drops the LF; put it back so the CR LF rule sees the end.
    if (!file.eof()) {
        firstLine.push_back('\n');
    }
    text_.set(nicknameFromFileBytes(firstLine));
}

void Nickname::save() const {
    if (file_.empty()) {
        return;
    }
    // The nickname is UTF-8 text and is written as such, so that whatever
    // was loaded reads back unchanged.
    const std::string nickname = text_.get();
    std::ofstream file(file_, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        return;
    }
    file.write(nickname.data(), static_cast<std::streamsize>(nickname.size()));
}

#include "play/nickname.hpp"

#include <fstream>

#include "util/text.hpp"

SharedText& playerNickName() {
    static SharedText nickname;
    return nickname;
}

std::filesystem::path nicknameFile(const std::filesystem::path& dataFolder) {
    if (dataFolder.empty()) {
        return {};
    }
    return dataFolder / "nickName";
}

std::string nicknameFromFileBytes(std::string_view bytes) {
    std::string_view line = bytes.substr(0, bytes.find('\n'));
    if (line.size() < bytes.size() && !line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return validUtf8(line);
}

void loadNickname(const std::filesystem::path& dataFolder) {
    const std::filesystem::path path = nicknameFile(dataFolder);
    if (path.empty()) {
        return;
    }
    std::ifstream file(path, std::ios::binary);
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
    playerNickName().set(nicknameFromFileBytes(firstLine));
}

void saveNickname(const std::filesystem::path& dataFolder) {
    const std::filesystem::path path = nicknameFile(dataFolder);
    if (path.empty()) {
        return;
    }
    // The nickname is UTF-8 text and is written as such, so that whatever
    // was loaded reads back unchanged.
    const std::string nickname = playerNickName().get();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        return;
    }
    file.write(nickname.data(), static_cast<std::streamsize>(nickname.size()));
}

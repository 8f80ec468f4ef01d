/*
 * Checks, converts and locates listed paths. isUnsafeListedPath runs the whole-path tests first,
 * then splits the path at either separator and hands each component to windowsNameProblem.
 * localRelativePath, localPathOf and remoteUrlOf turn one listed path into the same file on disk
 * and on the server. pathCrossesLink is the only function that asks the file system anything, and
 * it only reads link status.
 */
#include "patcher/tree/listed_path.hpp"

#include <system_error>

#include "patcher/tree/files_in_progress.hpp"
#include "patcher/tree/update_tree.hpp"
#include "util/text.hpp"

namespace {

bool isSeparator(char character) {
    return character == '\\' || character == '/';
}

bool isControlByte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

bool isAsciiLetter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

// Windows reads the name before the first dot as the device, whatever follows.
bool isDeviceName(std::string_view component) {
    // Without a dot, find gives npos and the stem is the whole component: "aux.pbo" and "AUX" both
    // give a device stem, "auxiliary" does not.
    const std::string_view stem = component.substr(0, component.find('.'));
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (equalsIgnoringAsciiCase(stem, device)) {
            return true;
        }
    }
    // Only a four-character stem ending in 1 to 9 counts: "lpt3.txt" is a device, "COM0" and
    // "com10" are not.
    if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') {
        return equalsIgnoringAsciiCase(stem.substr(0, 3), "COM") ||
               equalsIgnoringAsciiCase(stem.substr(0, 3), "LPT");
    }
    return false;
}

// Bytes that stand in a URL path as they are: RFC 3986's unreserved
// characters, sub-delimiters, ':' and '@' (mod folders begin with '@').
bool standsInUrlPath(unsigned char byte) {
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9')) {
        return true;
    }
    switch (byte) {
        case '-':
        case '.':
        case '_':
        case '~':
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
        case ':':
        case '@':
            return true;
        default:
            return false;
    }
}

}  // namespace

WindowsNameProblem windowsNameProblem(std::string_view component) {
    // Forbidden characters are checked first, so "con:" reports ForbiddenCharacter and "aux."
    // reports EndsWithDotOrBlank, not DeviceName; an empty component reports None.
    if (component.find_first_of("<>:\"|?*") != std::string_view::npos) {
        return WindowsNameProblem::ForbiddenCharacter;
    }
    if (!component.empty() && (component.back() == '.' || component.back() == ' ')) {
        return WindowsNameProblem::EndsWithDotOrBlank;
    }
    if (isDeviceName(component)) {
        return WindowsNameProblem::DeviceName;
    }
    return WindowsNameProblem::None;
}

bool isUnsafeListedPath(std::string_view listedPath) {
    if (listedPath.empty() || isSeparator(listedPath.front())) {
        return true;
    }
    if (listedPath.size() >= 2 && isAsciiLetter(listedPath[0]) && listedPath[1] == ':') {
        return true;
    }
    // The downloads in progress and the folder's lock are the engine's own,
    // never a game file.
    if (leadsIntoPartialFolder(listedPath) || leadsIntoFolderLock(listedPath)) {
        return true;
    }
    std::size_t componentStart = 0;
    // The loop runs one past the end so that the last component, which no separator closes, is
    // judged too: "addons\x.pbo" gives "addons" at the backslash and "x.pbo" at the end. A
    // trailing or doubled separator leaves an empty component, which makes the path unsafe.
    for (std::size_t index = 0; index <= listedPath.size(); ++index) {
        if (index < listedPath.size()) {
            if (isControlByte(static_cast<unsigned char>(listedPath[index]))) {
                return true;
            }
            if (!isSeparator(listedPath[index])) {
                continue;
            }
        }
        const std::string_view component =
            listedPath.substr(componentStart, index - componentStart);
        if (component.empty() || component == "." || component == "..") {
            return true;
        }
        if (windowsNameProblem(component) != WindowsNameProblem::None) {
            return true;
        }
        componentStart = index + 1;
    }
    return false;
}

std::string localRelativePath(std::string_view listedPath) {
    // Only backslashes change and '/' stays, so mixed separators end in one form:
    // "addons\sub/x.pbo" becomes "addons/sub/x.pbo".
    std::string relative(listedPath);
    for (char& character : relative) {
        if (character == '\\') {
            character = '/';
        }
    }
    return relative;
}

std::filesystem::path localPathOf(const std::filesystem::path& gameFolder,
                                  std::string_view listedPath) {
    return gameFolder / localRelativePath(listedPath);
}

std::string remoteUrlOf(std::string_view serverRoot, std::string_view listedPath) {
    // Each encoded byte becomes '%' and two upper-case digits from this table, high half first:
    // '#' gives "%23" and '[' gives "%5B".
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string url(serverRoot);
    url += UpdateTree::remoteFilesFolder;
    url += '/';
    for (const char character : listedPath) {
        const auto byte = static_cast<unsigned char>(character);
        if (character == '\\' || character == '/') {
            url += '/';
        } else if (standsInUrlPath(byte)) {
            url += character;
        } else {
            url += '%';
            url += digits[byte >> 4];
            url += digits[byte & 0x0F];
        }
    }
    return url;
}

bool pathCrossesLink(const std::filesystem::path& gameFolder, const std::string& relativePath) {
    std::filesystem::path current = gameFolder;
    // Walks down from the game folder one component at a time, so a link at "addons" is found
    // before anything below it is looked at; symlink_status reports on each link itself rather
    // than on its target.
    for (const auto& component : std::filesystem::path(relativePath)) {
        current /= component;
        std::error_code error;
        const auto status = std::filesystem::symlink_status(current, error);
        if (error) {
            // Nothing further exists, so nothing further can be a link.
            return false;
        }
        if (std::filesystem::is_symlink(status)) {
            return true;
        }
    }
    return false;
}

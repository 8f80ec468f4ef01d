#include <windows.h>

#include "platform/file_names.hpp"
#include "platform/windows_text.hpp"

bool fileNamesIgnoreCase() {
    return true;
}

std::string fileNameKey(std::string_view name) {
    const std::optional<std::wstring> wide = wideFromUtf8(name);
    if (!wide || wide->empty()) {
        // Not UTF-8: such bytes reach the system one by one, so fold the
        // ASCII letters among them, which is all Windows would fold there.
        std::string key(name);
        for (char& character : key) {
            if (character >= 'a' && character <= 'z') {
                character = static_cast<char>(character - 'a' + 'A');
            }
        }
        return key;
    }
    // Folded without regard to the player's language, as the file system
    // folds names (a Turkish dotted i is no exception there).
    std::wstring upper(*wide);
    const int size = static_cast<int>(upper.size());
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide->data(), size, upper.data(), size) !=
        size) {
        upper = *wide;
    }
    return utf8FromWide(upper);
}

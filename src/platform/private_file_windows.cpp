/*
 * Creates the file with the C runtime's secure open, writes it in pieces and commits it to disk,
 * removing the file on any failure after creation.
 */
#include "platform/private_file.hpp"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cwchar>

bool writeNewPrivateFile(const std::filesystem::path& path, std::string_view content,
                         std::error_code& error) {
    int descriptor = -1;
    // _O_EXCL makes the open fail when anything exists at the path; _SH_DENYRW keeps other opens
    // out while the file is written.
    const errno_t opened =
        _wsopen_s(&descriptor, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYRW,
                  _S_IREAD | _S_IWRITE);
    if (opened != 0 || descriptor < 0) {
        error.assign(opened != 0 ? opened : EIO, std::generic_category());
        return false;
    }
    std::size_t written = 0;
    while (written < content.size()) {
        // _write counts in int, so each piece is at most INT_MAX bytes: 3 GiB of content goes out
        // as one INT_MAX piece, then the remaining 1073741825 bytes.
        const std::size_t piece = std::min<std::size_t>(content.size() - written, INT_MAX);
        const int count =
            _write(descriptor, content.data() + written, static_cast<unsigned int>(piece));
        if (count <= 0) {
            error.assign(count < 0 ? errno : EIO, std::generic_category());
            _close(descriptor);
            _wremove(path.c_str());
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    if (_commit(descriptor) != 0 || _close(descriptor) != 0) {
        error.assign(errno, std::generic_category());
        _wremove(path.c_str());
        return false;
    }
    return true;
}

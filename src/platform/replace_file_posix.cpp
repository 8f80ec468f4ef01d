/*
 * Carries out replaceFile with one std::rename; a failure is reported as the errno value in the
 * generic category.
 */
#include <cerrno>
#include <cstdio>

#include "platform/replace_file.hpp"

bool replaceFile(const std::filesystem::path& source, const std::filesystem::path& target,
                 std::error_code& error) {
    if (std::rename(source.c_str(), target.c_str()) != 0) {
        // errno is taken at once, before any other call could overwrite it.
        error.assign(errno, std::generic_category());
        return false;
    }
    error.clear();
    return true;
}

void allowReplacing(const std::filesystem::path&) {}

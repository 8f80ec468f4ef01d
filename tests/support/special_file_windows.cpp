/*
 * Always throws on Windows, naming the path, and makes nothing.
 */
#include <stdexcept>

#include "support/special_file.hpp"

void makeSpecialFile(const std::filesystem::path& path, SpecialFileKind) {
    throw std::runtime_error("no FIFO or socket file can be made on Windows: " + path.string());
}

// Splitting a path as text: either separator counts, on every system.

#include "platform/process.hpp"

std::string folderOfPath(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    return std::string(separator == std::string_view::npos ? path : path.substr(0, separator));
}

std::string fileNameOfPath(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

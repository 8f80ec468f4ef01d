/*
 * Names are compared byte for byte here, so each name is its own key.
 */
#include "platform/file_names.hpp"

bool fileNamesIgnoreCase() {
    return false;
}

std::string fileNameKey(std::string_view name) {
    return std::string(name);
}

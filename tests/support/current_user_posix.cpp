/*
 * Gives the real user id of the process from getuid, in decimal.
 */
#include <unistd.h>

#include "support/current_user.hpp"

std::string currentUserId() {
    return std::to_string(::getuid());
}

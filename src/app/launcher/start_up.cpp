/*
 * Turns the command line into the role this launcher process plays.
 */
#include "app/launcher/start_up.hpp"

LauncherRole selectRole(const std::vector<std::string>& arguments) {
    if (arguments.size() == 1 && arguments.front() == "-update") {
        return LauncherRole::HandOver;
    }
    return LauncherRole::Normal;
}

/*
 * Turns the results of the platform openers into messages for the player through the showError
 * callback. openLogFile first checks that the log exists as a regular file. openCommunityLink
 * reports only the NoOpener outcome.
 */
#include "play/community_link.hpp"

#include <system_error>

#include "platform/web.hpp"

std::string linkOpenerMissingMessage(std::string_view address) {
    return "Cannot open " + std::string(address) +
           "\nNo program to open web addresses was found: install xdg-utils (xdg-open), or "
           "open the address in your browser.";
}

void openLogFile(const std::filesystem::path& file,
                 const std::function<void(std::string_view message)>& showError,
                 const std::filesystem::path& opener) {
    std::error_code error;
    // The error_code form keeps is_regular_file from throwing; a failed check counts as no log. An
    // empty path is named "one" in the message.
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
        showError("There is no log yet: the launcher has not written " +
                  (file.empty() ? std::string("one") : file.string()) + ".");
        return;
    }
    if (openOwnFile(file, opener) != WebOpening::Opened) {
        showError("Cannot open the log. It is " + file.string());
    }
}

void openCommunityLink(const std::string& address,
                       const std::function<void(std::string_view message)>& showError,
                       const std::filesystem::path& opener) {
    if (openWebAddress(address, opener) == WebOpening::NoOpener) {
        showError(linkOpenerMissingMessage(address));
    }
}

#include "play/community_link.hpp"

#include "platform/web.hpp"

std::string linkOpenerMissingMessage(std::string_view address) {
    return "Cannot open " + std::string(address) +
           "\nNo program to open web addresses was found: install xdg-utils (xdg-open), or "
           "open the address in your browser.";
}

void openCommunityLink(const std::string& address,
                       const std::function<void(std::string_view message)>& showError,
                       const std::filesystem::path& opener) {
    if (openWebAddress(address, opener) == WebOpening::NoOpener) {
        showError(linkOpenerMissingMessage(address));
    }
}

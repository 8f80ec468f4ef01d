#pragma once
// Opening the community's web site and Discord invite from their link
// pictures. A link that is not a web address is not opened and nothing is
// said, nor when the system refuses the start; but a system without an
// opener at all (a Linux desktop without xdg-open) is told to the player,
// who would otherwise click without any effect.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// The message for a missing opener, naming the address so that the player
// can still type it into a browser.
std::string linkOpenerMissingMessage(std::string_view address);

// Opens the address through the platform's opener; `opener` is what
// openWebAddress takes (empty: the system's own).
void openCommunityLink(const std::string& address,
                       const std::function<void(std::string_view message)>& showError,
                       const std::filesystem::path& opener = {});

// Opens the launcher's log for the player; a log not written yet, or one
// that cannot be opened, is told with where it is.
void openLogFile(const std::filesystem::path& file,
                 const std::function<void(std::string_view message)>& showError,
                 const std::filesystem::path& opener = {});

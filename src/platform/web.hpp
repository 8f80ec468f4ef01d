#pragma once
// Opens a web address in the user's browser. Only http:// and https://
// addresses are opened: a link text comes from the update server and must not
// be able to open local files or run other handlers.

#include <filesystem>
#include <string>

// Starts the opener (the system's own by default) with the address as its
// one argument. False for any other kind of address, an address with a
// control byte, or when the opener cannot be started. Does not wait for it.
bool openWebAddress(const std::string& url, const std::filesystem::path& opener = {});

// True for an address that openWebAddress would hand to the opener.
bool isOpenableWebAddress(const std::string& url);

#pragma once
// Opens a web address in the user's browser. Only http:// and https://
// addresses are opened: a link text comes from the update server and must not
// be able to open local files or run other handlers.

#include <filesystem>
#include <string>

enum class WebOpening {
    Opened,
    NotAWebAddress,  // another kind of address, or one with a control byte
    NoOpener,        // the system has no opener (on Linux: no xdg-open on PATH)
    StartFailed,     // the opener or the system refused
};

// Starts the opener (the system's own by default) with the address as its
// one argument. Does not wait for it.
WebOpening openWebAddress(const std::string& url, const std::filesystem::path& opener = {});

// Opens one of the launcher's own files (its log) with the program the
// system gives that kind of file; the path never comes from outside. Does
// not wait for it.
WebOpening openOwnFile(const std::filesystem::path& file, const std::filesystem::path& opener = {});

// True for an address that openWebAddress would hand to the opener.
bool isOpenableWebAddress(const std::string& url);

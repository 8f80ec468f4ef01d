#pragma once
// The links-and-servers file (news.txt) line by line, as the launcher reads
// it: lines split at line feeds, each losing its last character as the CR of
// its CR LF ending; a marker line opens one of five sections, the other
// non-blank lines are that section's value lines, numbered from 1. The
// walk only reads: what a value means is the window's (play/links.hpp), and
// linksFileProblem is what kestrel publish checks before it serves a file.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class LinksSection { None, Site, Discord, ModdedServer, SurvivalServer, RpServer };

struct LinksLine {
    std::size_t lineNumber = 0;  // from 1, blank lines counted
    std::string_view text;       // without its last character
    LinksSection section = LinksSection::None;
    // 0 for a marker line, which opens `section`; else the value's number
    // in the section opened last.
    int valueNumber = 0;
};

// Calls `visit` for every line that is not blank, in order.
void forEachLinksLine(std::string_view text, const std::function<void(const LinksLine&)>& visit);

// A line the launcher would misread or drop, and why.
struct LinksProblem {
    std::size_t lineNumber = 0;
    std::string line;
    std::string reason;
};

// The first problem of a text read as the launcher reads it (CR LF line
// ends): a line before the first section, a '#' line that is no section,
// more value lines than a section takes, a link that is no http:// or
// https:// address, a server address with a blank or a ":port", a server
// address without a port line, a port that is not a number from 1 to 65535,
// a control character. None when the launcher reads every line as meant;
// an empty text (the default links) is fine.
std::optional<LinksProblem> linksFileProblem(std::string_view text);

/*
 * Walks the links file line by line as the launcher reads it, and finds the first line it would
 * misread. forEachLinksLine splits at line feeds, skips blank lines, drops each line's last
 * character, and carries the current section and value number from line to line into each visit.
 * linksFileProblem visits with lineProblem, which judges one line by its section and value number,
 * and keeps a pending problem for a server address whose port line has not yet come, reported when
 * its section or the text ends.
 */
#include "patcher/tree/links_file.hpp"

#include <array>
#include <charconv>

namespace {

struct Marker {
    std::string_view text;
    LinksSection section;
};

// Matched exactly against a line after its last character is dropped, so "#site" or "#SITE " is no
// marker and lineProblem reports it as not a section.
constexpr std::array markers{
    Marker{"#SITE", LinksSection::Site},
    Marker{"#DISCORD", LinksSection::Discord},
    Marker{"#SERVERMODDED", LinksSection::ModdedServer},
    Marker{"#SERVERSURVIVAL", LinksSection::SurvivalServer},
    Marker{"#SERVERRP", LinksSection::RpServer},
};

constexpr std::string_view sectionNames =
    "#SITE, #DISCORD, #SERVERMODDED, #SERVERSURVIVAL or #SERVERRP";

// Drops the last character, which a CR LF line ending makes its CR. A line
// without one loses a real character; a multi-byte character goes whole so
// the text stays valid UTF-8.
std::string_view withoutLastCharacter(std::string_view line) {
    // The caller never passes an empty line, so size() - 1 cannot wrap. The loop steps back over
    // UTF-8 continuation bytes (10xxxxxx): "café" is c a f C3 A9, end goes 4 to 3, C3 is a lead
    // byte, and "caf" is kept.
    std::size_t end = line.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) {
        --end;
    }
    return line.substr(0, end);
}

bool isServer(LinksSection section) {
    return section == LinksSection::ModdedServer || section == LinksSection::SurvivalServer ||
           section == LinksSection::RpServer;
}

bool holdsControlCharacter(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x20 take in tab and CR, so a CR left after the last character is dropped is
        // refused too; 0x7f is DEL.
        if (byte < 0x20 || byte == 0x7f) {
            return true;
        }
    }
    return false;
}

bool isWholeNumber(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "host:2302": the game would take the whole text as the address.
bool endsWithPort(std::string_view address) {
    // Exactly one colon followed by digits only: "host:2302" counts; "a:b:1" (two colons) and
    // "host:" (no digits) do not.
    const std::size_t colon = address.find(':');
    return colon != std::string_view::npos &&
           address.find(':', colon + 1) == std::string_view::npos &&
           isWholeNumber(address.substr(colon + 1));
}

// Why one line is wrong where it stands, or "".
std::string lineProblem(const LinksLine& line) {
    const std::string_view text = line.text;
    // A marker line only opens a section and is never wrong itself.
    if (line.valueNumber == 0) {
        return {};
    }
    // Reached only by '#' lines that matched no marker, since a marker's valueNumber is already 0.
    if (text.starts_with('#')) {
        return "not a section; the sections are " + std::string(sectionNames) + ", in capitals";
    }
    if (holdsControlCharacter(text)) {
        return "it holds a control character";
    }
    // Checked after the control-character test, so a line holding one before any section is
    // reported for the character.
    if (line.section == LinksSection::None) {
        return "it comes before the first section (" + std::string(sectionNames) + ")";
    }
    if (!isServer(line.section)) {
        if (line.valueNumber > 1) {
            return "the section takes one line, the link's address";
        }
        if (!text.starts_with("http://") && !text.starts_with("https://")) {
            return "the launcher opens only http:// and https:// addresses";
        }
        if (text.find(' ') != std::string_view::npos) {
            return "an address holds no blank";
        }
        return {};
    }
    switch (line.valueNumber) {
        case 1:
            if (text.find(' ') != std::string_view::npos) {
                return "a server's address holds no blank";
            }
            if (endsWithPort(text)) {
                return "the port goes on the next line, not after the address";
            }
            return {};
        case 2: {
            unsigned port = 0;
            // isWholeNumber refuses "+5", " 5" and "5x"; from_chars reports too large a number as
            // an error; "0" and "65536" fail the range, while "070" reads as 70 and passes.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
            if (!isWholeNumber(text) || error != std::errc{} || port < 1 || port > 65535) {
                return "the line after a server's address is its port, a number from 1 to 65535";
            }
            return {};
        }
        case 3:
            // Only control characters, checked above, can fault it.
            return {};  // the mod list, given to the game as it stands
        default:
            return "a server section takes three lines: address, port and mod list";
    }
}

}  // namespace

void forEachLinksLine(std::string_view text, const std::function<void(const LinksLine&)>& visit) {
    // One LinksLine for the whole walk, so section and valueNumber carry over from line to line
    // until a marker resets them.
    LinksLine line;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        std::string_view raw = text.substr(0, feed);
        text = feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
        // Counted before blank lines are skipped, so reported numbers match the file's own lines.
        ++line.lineNumber;
        // "\r" is a blank line of a CR LF file; skipped lines do not advance valueNumber.
        if (raw.empty() || raw == "\r") {
            continue;
        }
        line.text = withoutLastCharacter(raw);
        // Raised for every line, then set back to 0 when the line turns out to be a marker.
        ++line.valueNumber;
        for (const Marker& marker : markers) {
            if (line.text == marker.text) {
                line.section = marker.section;
                line.valueNumber = 0;
                break;
            }
        }
        visit(line);
    }
}

std::optional<LinksProblem> linksFileProblem(std::string_view text) {
    std::optional<LinksProblem> problem;
    // A server's address line until the port line after it comes.
    std::optional<LinksProblem> addressWithoutPort;
    // Runs at each marker and once at the end: a pending address becomes the problem only when no
    // earlier line already is one.
    const auto sectionEnds = [&] {
        if (!problem && addressWithoutPort) {
            problem = std::move(addressWithoutPort);
        }
        addressWithoutPort.reset();
    };
    forEachLinksLine(text, [&](const LinksLine& line) {
        // The walk cannot be stopped, so after the first problem every further visit returns at
        // once.
        if (problem) {
            return;
        }
        if (line.valueNumber == 0) {
            sectionEnds();
        }
        if (std::string reason = lineProblem(line); !reason.empty()) {
            problem = LinksProblem{line.lineNumber, std::string(line.text), std::move(reason)};
            return;
        }
        // An address that failed lineProblem has already returned above, so only a sound address
        // waits here for its port.
        if (isServer(line.section) && line.valueNumber == 1) {
            addressWithoutPort = LinksProblem{line.lineNumber, std::string(line.text),
                                              "a server's address needs its port on the next line"};
        } else if (line.valueNumber == 2) {
            addressWithoutPort.reset();
        }
    });
    // Catches an address on the text's last value line, with no marker after it.
    sectionEnds();
    return problem;
}

/*
 * Tests parseLinksText, which fills CommunityLinks (site and discord links plus modded, survival
 * and rp server entries) from a text of marker lines each followed by its values, and
 * linksFileProblem, which names the first line that parse would misread. The describe helpers
 * print both structs readably when a comparison fails. The last test ties the two together by
 * parsing a file that linksFileProblem accepts.
 */
#include <gtest/gtest.h>

#include <string>

#include "patcher/tree/links_file.hpp"
#include "play/links.hpp"

namespace {

// Defaults that parseLinksText applies to both links when the text is empty.
const DefaultLinks defaults{"https://site.example/", "https://discord.example/invite"};

struct LinksCase {
    const char* name;
    std::string text;
    CommunityLinks expected;
};

// Renders a server as "{address | port | mods}" for failure output only.
std::string describe(const ServerEntry& server) {
    return "{" + server.address + " | " + server.port + " | " + server.mods + "}";
}

std::string describe(const CommunityLinks& links) {
    return "site " + links.siteLink.target + (links.siteLink.enabled ? " (on)" : " (off)") +
           ", discord " + links.discordLink.target +
           (links.discordLink.enabled ? " (on)" : " (off)") + ", modded " +
           describe(links.moddedServer) + ", survival " + describe(links.survivalServer) + ", rp " +
           describe(links.rpServer);
}

TEST(LinksText, FillsLinksAndServersFromTheText) {
    const ServerEntry survival{"192.0.2.10", "555", "modA;modB"};
    // Each line loses its last character before use, which with CR LF is the CR; with bare line
    // feeds the marker loses its last letter and stops matching, and a multi-byte last character
    // such as the one in "abc\xC3\xA9" is dropped whole, giving "abc". Server values are counted
    // by non-blank lines as address, port and mods, with later values ignored. A repeated marker
    // restarts the count and overwrites only what it reaches, so the second rp section replaces
    // just the address.
    const std::vector<LinksCase> cases = {
        {"empty text gives the defaults, enabled",
         "",
         {{defaults.site, true}, {defaults.discord, true}, {}, {}, {}}},
        {"survival section with CR LF",
         "#SERVERSURVIVAL\r\n192.0.2.10\r\n555\r\nmodA;modB\r\n",
         {{}, {}, {}, survival, {}}},
        {"bare line feeds lose a character and the marker",
         "#SERVERSURVIVAL\n192.0.2.10\n555\nmodA;modB\n",
         {{}, {}, {}, {}, {}}},
        {"a fourth server value is ignored",
         "#SERVERSURVIVAL\r\n192.0.2.10\r\n555\r\nmodA;modB\r\nextra\r\n",
         {{}, {}, {}, survival, {}}},
        {"a second site value is ignored",
         "#SITE\r\nhttps://a.example/\r\nhttps://b.example/\r\n",
         {{"https://a.example/", true}, {}, {}, {}, {}}},
        {"a lower-case marker is a value of the current section",
         "#SERVERRP\r\n#serversurvival\r\n1\r\n",
         {{}, {}, {}, {}, {"#serversurvival", "1", ""}}},
        {"blank lines do not shift the numbering",
         "#SERVERMODDED\r\n\r\n203.0.113.5\r\n\r\n\r\n2302\r\n\r\n@CF;@Trader\r\n",
         {{}, {}, {"203.0.113.5", "2302", "@CF;@Trader"}, {}, {}}},
        {"values before the first marker are dropped",
         "stray\r\n#DISCORD\r\nhttps://d.example/\r\n",
         {{}, {"https://d.example/", true}, {}, {}, {}}},
        {"a repeated section counts again and overwrites",
         "#SERVERRP\r\n198.51.100.1\r\n1\r\nx\r\n#SERVERRP\r\n198.51.100.2\r\n",
         {{}, {}, {}, {}, {"198.51.100.2", "1", "x"}}},
        {"a last line without an ending loses its last character",
         "#SITE\r\nhttps://a.example/x",
         {{"https://a.example/", true}, {}, {}, {}, {}}},
        {"a multi-byte last character goes whole",
         "#SITE\r\nabc\xC3\xA9",
         {{"abc", true}, {}, {}, {}, {}}},
        {"all five sections in any order",
         "#SERVERRP\r\nrp\r\n3\r\nr\r\n#DISCORD\r\nd\r\n#SERVERMODDED\r\nm\r\n1\r\nmm\r\n"
         "#SITE\r\ns\r\n#SERVERSURVIVAL\r\nsv\r\n2\r\nss\r\n",
         {{"s", true}, {"d", true}, {"m", "1", "mm"}, {"sv", "2", "ss"}, {"rp", "3", "r"}}},
    };
    // Each row parses into a fresh CommunityLinks, so rows with non-empty text expect empty values
    // wherever the text names nothing.
    for (const LinksCase& testCase : cases) {
        CommunityLinks links;
        parseLinksText(testCase.text, defaults, links);
        EXPECT_EQ(links, testCase.expected)
            << testCase.name << "\n expected: " << describe(testCase.expected)
            << "\n got:      " << describe(links);
    }
}

// The second parse leaves the links from the first in place, so the caller's struct carries state
// between calls and only named values change.
TEST(LinksText, ValuesTheTextDoesNotNameKeepWhatTheyHad) {
    CommunityLinks links;
    parseLinksText("", defaults, links);
    parseLinksText("#SERVERMODDED\r\n203.0.113.5\r\n", defaults, links);
    EXPECT_EQ(links.siteLink.target, defaults.site);
    EXPECT_TRUE(links.siteLink.enabled);
    EXPECT_EQ(links.discordLink.target, defaults.discord);
    EXPECT_EQ(links.moddedServer.address, "203.0.113.5");
}

// What kestrel publish refuses: the first line the launcher would misread,
// by its number (blank lines counted) and its text. A file it accepts is
// read by parseLinksText as written.
TEST(LinksFileProblem, NamesTheFirstLineTheLauncherWouldMisread) {
    // The accepted file mixes a blank line, a bracketed IPv6 address without a mods line, and an
    // empty rp section at the end.
    const std::string good =
        "#SITE\r\nhttps://kestrelmor.example/\r\n#DISCORD\r\nhttps://discord.gg/x\r\n"
        "\r\n#SERVERMODDED\r\n203.0.113.5\r\n2302\r\n@CF;@Trader\r\n"
        "#SERVERSURVIVAL\r\n[2001:db8::1]\r\n2402\r\n#SERVERRP\r\n";
    struct Case {
        const char* name;
        std::string text;
        std::size_t lineNumber;  // 0: accepted
        std::string line;
        std::string reason;  // a part of it
    };
    const std::vector<Case> cases = {
        {"good file", good, 0, "", ""},
        {"empty file", "", 0, "", ""},
        {"server without mods", "#SERVERRP\r\nrp.example\r\n1\r\n", 0, "", ""},
        {"hello world", "hello world\r\n", 1, "hello world", "before the first section"},
        {"unknown section", "#SITE\r\nhttps://a.example/\r\n#SERVERPVP\r\n", 3, "#SERVERPVP",
         "not a section"},
        {"marker in lower case", "#serverrp\r\n", 1, "#serverrp", "not a section"},
        {"missing port", "#SERVERRP\r\n198.51.100.1\r\n#SITE\r\n", 2, "198.51.100.1",
         "needs its port"},
        {"missing port at the end", "#SERVERMODDED\r\n\r\n198.51.100.1\r\n", 3, "198.51.100.1",
         "needs its port"},
        {"port not a number", "#SERVERMODDED\r\nm.example\r\nport\r\n", 3, "port",
         "from 1 to 65535"},
        {"port 70000", "#SERVERMODDED\r\nm.example\r\n70000\r\n", 3, "70000", "from 1 to 65535"},
        {"port 0", "#SERVERMODDED\r\nm.example\r\n0\r\n", 3, "0", "from 1 to 65535"},
        {"port with a sign", "#SERVERMODDED\r\nm.example\r\n+2302\r\n", 3, "+2302",
         "from 1 to 65535"},
        {"address with its port", "#SERVERRP\r\n198.51.100.1:2302\r\n2302\r\n", 2,
         "198.51.100.1:2302", "next line"},
        {"address with a blank", "#SERVERRP\r\nhello world\r\n2302\r\n", 2, "hello world",
         "no blank"},
        {"a fourth server line", "#SERVERRP\r\nrp\r\n1\r\nm\r\nextra\r\n", 5, "extra",
         "three lines"},
        {"a second site line", "#SITE\r\nhttps://a.example/\r\nhttps://b.example/\r\n", 3,
         "https://b.example/", "one line"},
        {"a link that is no web address", "#DISCORD\r\ndiscord.gg/x\r\n", 2, "discord.gg/x",
         "http://"},
        {"a control character", "#SERVERRP\r\nrp\r\n1\r\na\tb\r\n", 4, "a\tb", "control character"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto problem = linksFileProblem(row.text);
        if (row.lineNumber == 0) {
            // The streamed message is evaluated only when the expectation fails, that is when
            // problem holds a value, so the dereference is reached only then.
            EXPECT_FALSE(problem) << "refused line " << problem->lineNumber << " '" << problem->line
                                  << "': " << problem->reason;
            continue;
        }
        ASSERT_TRUE(problem) << "accepted";
        EXPECT_EQ(problem->lineNumber, row.lineNumber) << problem->reason;
        EXPECT_EQ(problem->line, row.line);
        // The reason is matched as a substring, so only its key phrase is fixed.
        EXPECT_NE(problem->reason.find(row.reason), std::string::npos)
            << "expected \"" << row.reason << "\" in: " << problem->reason;
    }

    // The accepted file parses as written: the survival server without a mods line has empty mods,
    // and the blank line does not shift the modded values.
    CommunityLinks links;
    parseLinksText(good, defaults, links);
    EXPECT_EQ(links.moddedServer, (ServerEntry{"203.0.113.5", "2302", "@CF;@Trader"}));
    EXPECT_EQ(links.survivalServer, (ServerEntry{"[2001:db8::1]", "2402", ""}));
    EXPECT_EQ(links.discordLink.target, "https://discord.gg/x");
}

}  // namespace

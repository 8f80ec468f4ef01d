#include <gtest/gtest.h>

#include <string>

#include "play/links.hpp"

namespace {

const DefaultLinks defaults{"https://site.example/", "https://discord.example/invite"};

struct LinksCase {
    const char* name;
    std::string text;
    CommunityLinks expected;
};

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
    for (const LinksCase& testCase : cases) {
        CommunityLinks links;
        parseLinksText(testCase.text, defaults, links);
        EXPECT_EQ(links, testCase.expected)
            << testCase.name << "\n expected: " << describe(testCase.expected)
            << "\n got:      " << describe(links);
    }
}

TEST(LinksText, ValuesTheTextDoesNotNameKeepWhatTheyHad) {
    CommunityLinks links;
    parseLinksText("", defaults, links);
    parseLinksText("#SERVERMODDED\r\n203.0.113.5\r\n", defaults, links);
    EXPECT_EQ(links.siteLink.target, defaults.site);
    EXPECT_TRUE(links.siteLink.enabled);
    EXPECT_EQ(links.discordLink.target, defaults.discord);
    EXPECT_EQ(links.moddedServer.address, "203.0.113.5");
}

}  // namespace

/*
 * Tests ConfigDocument by parsing text from a stream and comparing a flattened dump of the
 * resulting section tree with an expected string. A section is opened by a header whose number of
 * leading '[' gives its depth, and it may be at most one level deeper than the section before it.
 * Keys and child names must be unique within one section. A '#' starts a comment only in the first
 * column or inside a value. Errors are runtime_error messages naming the 1-based line, where blank
 * and comment lines count too.
 */
#include "config/config_document.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// A readable dump of the tree in file order: "k=v" pairs, child sections in
// brackets with their depth, so two trees compare as texts.
std::string describe(const ConfigSection& section) {
    std::string text;
    // Keys come out in keyOrder, which is file order. Quotes make empty keys, empty values and
    // kept blanks visible: "key=" dumps as "'key'='' ".
    for (const auto& entry : section.keyOrder) {
        text += "'" + entry->first + "'='" + entry->second + "' ";
    }
    for (const auto& entry : section.childOrder) {
        const ConfigSection& child = *entry->second;
        // Checking every child's parent pointer against the section being dumped makes a broken
        // back-link fail the test even when the text matches.
        EXPECT_EQ(child.parent, &section) << "parent of '" << entry->first << "'";
        text +=
            "[" + std::to_string(child.depth) + ":" + entry->first + " " + describe(child) + "] ";
    }
    return text;
}

std::string parseToText(const std::string& input) {
    std::istringstream stream(input);
    ConfigDocument document(stream);
    document.parse();
    // The root is always depth 0 with no parent, and one-bracket headers sit below it at depth 1.
    EXPECT_EQ(document.root.depth, 0u);
    EXPECT_EQ(document.root.parent, nullptr);
    return describe(document.root);
}

// The message of the error the parse raises, or "no error".
std::string parseError(const std::string& input) {
    try {
        // The dump is thrown away; only a runtime_error matters here. Any other exception type
        // passes through and fails the test.
        parseToText(input);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

TEST(ConfigDocument, ValidTexts) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // In "walk up to the top", the one-bracket "[c]" after "[[b]]" closes both b and a and opens c
    // under the root, so k=2 lands in c. In "walk up one level", "[[d]]" after "[[[c]]]" closes c
    // and b and opens d under a.
    const Case cases[] = {
        {"empty text", "", ""},
        {"comments and blanks only", "# a\n\n   \n\t\n#b=c", ""},
        {"empty value", "key=", "'key'='' "},
        {"empty key", "=value", "''='value' "},
        {"trimmed", "  key  =  value  ", "'key'='value' "},
        {"comment after blank keeps blank", "a = b # c", "'a'='b ' "},
        {"comment right after value", "a = b#c", "'a'='b' "},
        {"comment as whole value", "size = # none", "'size'='' "},
        {"further equals in value", "a=b=c", "'a'='b=c' "},
        {"first-column comment", "#a=b\nc=d", "'c'='d' "},
        {"indented hash is a key", "  # a=b", "'# a'='b' "},
        {"hash in section name", "[a#b]\nk=v", "[1:a#b 'k'='v' ] "},
        {"last line without line feed", "a=1\nb=2", "'a'='1' 'b'='2' "},
        {"keys in file order", "z=1\na=2\nm=3", "'z'='1' 'a'='2' 'm'='3' "},
        {"name keeps blanks", "[ a ]", "[1: a  ] "},
        {"name drops last bytes whatever they are", "[abc", "[1:ab ] "},
        {"header too short for its brackets", "[x]\n[[b\nk=v", "[1:x [2:b 'k'='v' ] ] "},
        {"same name in different parents", "[a]\n[[x]]\n[b]\n[[x]]",
         "[1:a [2:x ] ] [1:b [2:x ] ] "},
        {"same key in different sections", "[a]\nk=1\n[[b]]\nk=2",
         "[1:a 'k'='1' [2:b 'k'='2' ] ] "},
        {"key and child of the same name", "[a]\nb=1\n[[b]]", "[1:a 'b'='1' [2:b ] ] "},
        {"walk up to the top", "[a]\n[[b]]\nk=1\n[c]\nk=2",
         "[1:a [2:b 'k'='1' ] ] [1:c 'k'='2' ] "},
        {"walk up one level", "[a]\n[[b]]\n[[[c]]]\n[[d]]\nk=1",
         "[1:a [2:b [3:c ] ] [2:d 'k'='1' ] ] "},
        {"keys before the first header", "top=1\n[a]\nk=2", "'top'='1' [1:a 'k'='2' ] "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseToText(c.input), c.expected) << "case " << c.name;
    }
}

TEST(ConfigDocument, CrLfReadsLikeLf) {
    const std::string lf =
        "# patch info\nlauncher_md5 = 0123abc\n\n[servers]\nlist = a;b # two\n[[mirror]]\nx=1\n";
    std::string crlf;
    // A '\r' goes before every '\n', including the last one. The equality then requires the CR to
    // be dropped, never kept in a value, key or section name.
    for (char c : lf) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    EXPECT_EQ(parseToText(crlf), parseToText(lf));
    // Guards against both parses being empty, which would make the equality above hold trivially.
    EXPECT_NE(parseToText(lf), "");
}

TEST(ConfigDocument, ByteOrderMarkIsPartOfTheFirstLine) {
    const std::string bom = "\xEF\xBB\xBF";
    // The UTF-8 byte-order mark is not skipped, so it becomes the start of the first key.
    EXPECT_EQ(parseToText(bom + "key=v"), "'" + bom + "key'='v' ");
    // Before a '#' it keeps the line from being a comment.
    EXPECT_EQ(parseToText(bom + "#c=d"), "'" + bom + "#c'='d' ");
    EXPECT_EQ(parseError(bom + "# note"), "no '=' found on line #1");
}

TEST(ConfigDocument, ErrorsNameTheLine) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"no equals", "a=1\n\nnot a pair", "no '=' found on line #3"},
        {"indented comment", "  # note", "no '=' found on line #1"},
        {"duplicated key", "a=1\nb=2\na=3", "duplicated key found on line #3"},
        {"too deep", "[a]\n[[[b]]]", "section with wrong depth on line #2"},
        {"too deep at the top", "[[a]]", "section with wrong depth on line #1"},
        {"duplicate section", "[a]\nk=1\n[a]",
         "duplicate section name on the same level on line #3"},
        {"duplicate child", "[a]\n[[x]]\n[[x]]",
         "duplicate section name on the same level on line #3"},
        {"comments and blanks count", "# one\n\n#three\n   \nbroken", "no '=' found on line #5"},
        {"cr lf counts lines too", "a=1\r\n\r\na=2\r\n", "duplicated key found on line #3"},
        {"line number past nine", std::string(11, '\n') + "x", "no '=' found on line #12"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseError(c.input), c.expected) << "case " << c.name;
    }
}

TEST(ConfigDocument, FirstValueStaysAndValueLookup) {
    std::istringstream stream("launcher_md5=abc\nupdate_servers = http://a;http://b\n[s]\nk=v\n");
    ConfigDocument document(stream);
    document.parse();
    // value looks only at the section it is given, not into its children, and returns "" for a
    // missing key. A missing key and a key with an empty value therefore read the same.
    EXPECT_EQ(ConfigDocument::value(document.root, "launcher_md5"), "abc");
    EXPECT_EQ(ConfigDocument::value(document.root, "update_servers"), "http://a;http://b");
    EXPECT_EQ(ConfigDocument::value(document.root, "missing"), "");
    EXPECT_EQ(ConfigDocument::value(document.root, "k"), "") << "k belongs to [s] only";
    ASSERT_NE(document.root.child("s"), nullptr);
    EXPECT_EQ(document.root.child("s")->value("k"), "v");
    EXPECT_EQ(document.root.child("S"), nullptr) << "names are case-sensitive";
}

TEST(ConfigDocument, KeysCompareAsUnsignedBytes) {
    // values iterates in key order. The expected "321" holds only if 'Z' (0x5A) < 'z' (0x7A) <
    // 0xC3, which means the bytes compare as unsigned. As a signed char, 0xC3 would sort first.
    std::istringstream stream("\xC3\xA9=1\nz=2\nZ=3\n");
    ConfigDocument document(stream);
    document.parse();
    std::string order;
    for (const auto& [key, value] : document.root.values) {
        order += value;
    }
    EXPECT_EQ(order, "321") << "'Z' < 'z' < 0xC3 when bytes are unsigned";
}

}  // namespace

#pragma once
// The sectioned key = value text in which the patch info file is written:
// lines "key = value", grouped under headers "[name]", "[[child]]", ...
// nested to any depth. ConfigDocument reads the whole text from a stream in
// one pass into a tree of ConfigSections and rejects malformed input by
// throwing std::runtime_error with a message that names the line, e.g.
// "no '=' found on line #3". Text is bytes: there is no character-set
// conversion and a byte-order mark is an ordinary part of the first line.
// Reading stops quietly when the stream ends or fails.

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ConfigSection {
    using Values = std::map<std::string, std::string, std::less<>>;
    using Children = std::map<std::string, std::unique_ptr<ConfigSection>, std::less<>>;

    Values values;
    Children children;
    std::vector<Values::const_iterator> keyOrder;      // keys in file order
    std::vector<Children::const_iterator> childOrder;  // child sections in file order
    ConfigSection* parent = nullptr;                   // null for the top-level section
    std::uint64_t depth = 0;                           // number of brackets of its header

    ConfigSection() = default;
    ConfigSection(const ConfigSection&) = delete;
    ConfigSection& operator=(const ConfigSection&) = delete;

    // The value of the key, or an empty text when this section has none.
    std::string value(std::string_view key) const;
    // The child section of that name, or null.
    const ConfigSection* child(std::string_view name) const;
};

class ConfigDocument {
public:
    explicit ConfigDocument(std::istream& input) : in(&input) {}
    ConfigDocument(const ConfigDocument&) = delete;
    ConfigDocument& operator=(const ConfigDocument&) = delete;

    // Reads the stream to its end and fills root. Throws std::runtime_error
    // on the first malformed line.
    void parse();

    // The value of the key in that section, or an empty text.
    static std::string value(const ConfigSection& section, std::string_view key) {
        return section.value(key);
    }

    ConfigSection root;

private:
    [[noreturn]] void fail(std::string_view message) const;
    void readKeyValue(ConfigSection& section);
    ConfigSection& openSection(ConfigSection& current);

    std::istream* in;
    std::string line;
    std::uint64_t lineNumber = 0;
};

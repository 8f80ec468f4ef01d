#include "config/config_document.hpp"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::string_view blanks = " \t\r\n";

std::string_view trimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string_view cutComment(std::string_view text) {
    return text.substr(0, text.find('#'));
}

}  // namespace

std::string ConfigSection::value(std::string_view key) const {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

const ConfigSection* ConfigSection::child(std::string_view name) const {
    const auto found = children.find(name);
    return found == children.end() ? nullptr : found->second.get();
}

void ConfigDocument::fail(std::string_view message) const {
    throw std::runtime_error(std::string(message) + " on line #" + std::to_string(lineNumber));
}

void ConfigDocument::parse() {
    ConfigSection* current = &root;
    while (std::getline(*in, line)) {
        ++lineNumber;
        // Only a '#' in the very first column, before any trimming, makes a
        // comment line.
        if (!line.empty() && line.front() == '#') {
            continue;
        }
        // Trimming also drops the CR of a CR LF line end.
        const std::string_view trimmed = trimBlanks(line);
        if (trimmed.empty()) {
            continue;
        }
        line = std::string(trimmed);
        if (line.front() == '[') {
            current = &openSection(*current);
        } else {
            readKeyValue(*current);
        }
    }
}

void ConfigDocument::readKeyValue(ConfigSection& section) {
    const std::string_view text = line;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        fail("no '=' found");
    }
    const std::string_view key = trimBlanks(text.substr(0, equals));
    // The comment is cut after trimming, so blanks before a '#' stay in the
    // value: "12 # bytes" gives "12 ".
    const std::string_view value = cutComment(trimBlanks(text.substr(equals + 1)));
    const auto [entry, inserted] = section.values.emplace(std::string(key), std::string(value));
    if (!inserted) {
        fail("duplicated key found");
    }
    section.keyOrder.push_back(entry);
}

ConfigSection& ConfigDocument::openSection(ConfigSection& current) {
    const std::size_t level = std::min(line.find_first_not_of('['), line.size());
    // The name drops as many bytes at the end as there are brackets at the
    // start, whatever those bytes are; a line too short for that keeps
    // everything after the brackets.
    const std::string name =
        line.size() < 2 * level ? line.substr(level) : line.substr(level, line.size() - 2 * level);
    if (level > current.depth + 1) {
        fail("section with wrong depth");
    }
    ConfigSection* parent = &current;
    for (std::uint64_t steps = current.depth + 1 - level; steps > 0; --steps) {
        parent = parent->parent;
    }
    auto [entry, inserted] = parent->children.try_emplace(name);
    if (inserted) {
        entry->second = std::make_unique<ConfigSection>();
    }
    ConfigSection& section = *entry->second;
    if (section.depth != 0) {
        fail("duplicate section name on the same level");
    }
    section.depth = level;
    section.parent = parent;
    parent->childOrder.push_back(entry);
    return section;
}

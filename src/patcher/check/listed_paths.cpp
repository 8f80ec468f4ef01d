#include "patcher/check/listed_paths.hpp"

#include <algorithm>
#include <functional>

#include "patcher/tree/listed_path.hpp"
#include "platform/file_names.hpp"

namespace {

// A listed path and a path the scan met are one file when they differ only
// in their separators ('\\' in the list, '/' on disk).
char separatorBlind(char character) {
    return character == '\\' ? '/' : character;
}

struct SplitKey {
    std::string_view folder;  // "" for a name alone
    std::string_view name;
};

// A key's folder and name, at its last separator. None for a key that begins
// with one: the scan meets no such path.
std::optional<SplitKey> splitKey(std::string_view key) {
    const std::size_t last = key.find_last_of("\\/");
    if (last == std::string_view::npos) {
        return SplitKey{{}, key};
    }
    if (last == 0) {
        return std::nullopt;
    }
    return SplitKey{key.substr(0, last), key.substr(last + 1)};
}

}  // namespace

void ListedNames::add(std::string_view name, std::size_t position) {
    if (slots_.empty()) {
        std::size_t capacity = 4;
        while (capacity < expected_ * 2) {
            capacity *= 2;
        }
        slots_.resize(capacity);
    }
    Slot& slot = slots_[slotOf(name)];
    if (slot.positionAfter == 0) {
        slot = Slot{name.data(), static_cast<std::uint32_t>(name.size()),
                    static_cast<std::uint32_t>(position + 1)};
    }
}

std::optional<std::size_t> ListedNames::find(std::string_view name) const {
    if (slots_.empty()) {
        return std::nullopt;
    }
    const Slot& slot = slots_[slotOf(name)];
    if (slot.positionAfter == 0) {
        return std::nullopt;
    }
    return slot.positionAfter - 1;
}

// The slot holding this name, or the free one where it would go; at most
// half the slots are used, so a free one ends every search.
std::size_t ListedNames::slotOf(std::string_view name) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t index = std::hash<std::string_view>()(name) & mask;;
         index = (index + 1) & mask) {
        const Slot& slot = slots_[index];
        if (slot.positionAfter == 0 || std::string_view(slot.name, slot.nameSize) == name) {
            return index;
        }
    }
}

std::size_t ListedPaths::SeparatorBlindHash::operator()(std::string_view path) const {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char character : path) {
        hash = (hash ^ static_cast<unsigned char>(separatorBlind(character))) * 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

bool ListedPaths::SeparatorBlindEqual::operator()(std::string_view left,
                                                  std::string_view right) const {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](char a, char b) { return separatorBlind(a) == separatorBlind(b); });
}

ListedPaths::ListedPaths(const std::vector<ChecksumEntry>& entries)
    : foldCase_(fileNamesIgnoreCase()) {
    if (foldCase_) {
        foldedKeys_.reserve(entries.size());  // the tables below view these
        for (const ChecksumEntry& entry : entries) {
            foldedKeys_.push_back(fileNameKey(localRelativePath(entry.path)));
        }
    }
    const auto keyOf = [&](std::size_t position) {
        return foldCase_ ? std::string_view(foldedKeys_[position])
                         : std::string_view(entries[position].path);
    };
    // Counted first, so that each folder's table is made once at its size.
    for (std::size_t position = 0; position < entries.size(); ++position) {
        if (const auto split = splitKey(keyOf(position))) {
            folders_[split->folder].expectOneMore();
        }
    }
    for (std::size_t position = 0; position < entries.size(); ++position) {
        if (const auto split = splitKey(keyOf(position))) {
            folders_[split->folder].add(split->name, position);
        }
    }
}

const ListedNames* ListedPaths::namesIn(std::string_view relativeFolder) const {
    const std::string folded = foldCase_ ? fileNameKey(relativeFolder) : std::string();
    const auto found = folders_.find(foldCase_ ? std::string_view(folded) : relativeFolder);
    return found == folders_.end() ? nullptr : &found->second;
}

std::optional<std::size_t> ListedPaths::find(const ListedNames& names,
                                             std::string_view name) const {
    // A name holding a backslash (possible on POSIX) is never listed: the
    // list's backslashes are separators.
    if (name.find('\\') != std::string_view::npos) {
        return std::nullopt;
    }
    return foldCase_ ? names.find(fileNameKey(name)) : names.find(name);
}

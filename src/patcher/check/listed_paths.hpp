#pragma once
// The listed files of a checksum list by folder and name, as the scan of the
// game folder looks them up: every name it meets, a folder at a time. Names
// compare as the file system compares them (exact bytes where case matters,
// folded where it does not, so a folder "addons" on disk holds the listed
// "Addons\x.pbo"), and a listed '\' is a separator like '/'.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "patcher/tree/checksum_list.hpp"

// The listed names of one folder: an open-addressed table of entry
// positions, sized once for all its names. The scan looks up the names of a
// folder in a row, and one folder's table stays in the cache meanwhile,
// where a single table for a million files would be read at random.
class ListedNames {
public:
    void expectOneMore() { ++expected_; }

    // A name listed twice: the first entry stands for both. The name's text
    // must outlive the table.
    void add(std::string_view name, std::size_t position);

    std::optional<std::size_t> find(std::string_view name) const;

private:
    // A list holds far fewer than 2^32 entries (each costs over a hundred
    // bytes), and a name is far shorter.
    struct Slot {
        const char* name = nullptr;
        std::uint32_t nameSize = 0;
        std::uint32_t positionAfter = 0;  // the entry's position + 1; 0 when free
    };

    std::size_t slotOf(std::string_view name) const;

    std::size_t expected_ = 0;
    std::vector<Slot> slots_;
};

// Every listed path, by folder. Where names are compared byte for byte the
// entries' own paths are the keys, so a list of a million files is not held
// twice; the entries must outlive the index. Unsafe paths are kept too: what
// one names is never deleted, and one that leaves the folder matches nothing
// the scan meets.
class ListedPaths {
public:
    explicit ListedPaths(const std::vector<ChecksumEntry>& entries);

    // The names listed in the '/'-separated folder below the game folder (""
    // for the game folder itself); null when none is.
    const ListedNames* namesIn(std::string_view relativeFolder) const;

    // The position of the first entry naming the file `name` of a folder
    // whose names these are.
    std::optional<std::size_t> find(const ListedNames& names, std::string_view name) const;

private:
    struct SeparatorBlindHash {
        std::size_t operator()(std::string_view path) const;
    };
    struct SeparatorBlindEqual {
        bool operator()(std::string_view left, std::string_view right) const;
    };

    bool foldCase_;
    std::vector<std::string> foldedKeys_;
    std::unordered_map<std::string_view, ListedNames, SeparatorBlindHash, SeparatorBlindEqual>
        folders_;
};

/*
 * Brings the block-map folder of a published tree in line with a checksum list. writeBlockMaps
 * walks the listed entries and has writeMap build and publish a map for each new large digest. It
 * then deletes every folder entry whose name is not a needed digest.
 */
#include "tools/block_maps.hpp"

#include <fstream>
#include <set>
#include <system_error>

#include "patcher/tree/block_map.hpp"
#include "patcher/tree/checksum_list.hpp"
#include "patcher/tree/listed_path.hpp"
#include "patcher/tree/update_tree.hpp"
#include "platform/durable_file.hpp"

namespace fs = std::filesystem;

namespace {

bool writeMap(const fs::path& source, const fs::path& target, std::string& error) {
    const std::optional<std::string> map = writeBlockMap(source, error);
    if (!map) {
        error = "cannot make the block map of '" + source.string() + "': " + error;
        return false;
    }
    // The map is written to a ".publishing" sibling first and renamed only once complete, so the
    // final name never holds a partial map.
    fs::path temporary = target;
    temporary += ".publishing";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(map->data(), static_cast<std::streamsize>(map->size()));
        out.close();
        // Checked after close, so a failed open, write or close all show up here.
        if (!out) {
            error = "cannot write '" + temporary.string() + "'";
            return false;
        }
    }
    std::error_code failure;
    // On the disk before it is named: a power cut then leaves no empty map.
    if (!flushFile(temporary, failure)) {
        error = "cannot put '" + temporary.string() + "' on the disk: " + failure.message();
        return false;
    }
    fs::rename(temporary, target, failure);
    if (failure) {
        error = "cannot rename '" + temporary.string() + "': " + failure.message();
        return false;
    }
    return true;
}

}  // namespace

bool writeBlockMaps(const fs::path& remoteRoot, const fs::path& filesFolder,
                    std::string_view checksumList, std::uint64_t threshold, std::string& error) {
    const fs::path folder = remoteRoot / std::string(UpdateTree::blockMapsFolder).substr(1);
    std::error_code failure;
    fs::create_directories(folder, failure);
    if (failure) {
        error = "cannot create '" + folder.string() + "': " + failure.message();
        return false;
    }
    std::set<std::string> needed;
    for (const ChecksumEntry& entry : parseChecksumList(checksumList)) {
        // Files below threshold get no map and stay out of needed, so any old maps for them are
        // deleted below. A digest already handled is skipped, so identical files share one map.
        if (entry.size < threshold || !needed.insert(entry.digest.str()).second) {
            continue;
        }
        const fs::path target = folder / entry.digest.str();
        // symlink_status is used so that a symbolic link at this name is not taken as an existing
        // map.
        if (fs::is_regular_file(fs::symlink_status(target, failure))) {
            continue;
        }
        if (!writeMap(localPathOf(filesFolder, entry.path), target, error)) {
            return false;
        }
    }
    for (const fs::directory_entry& map : fs::directory_iterator(folder, failure)) {
        // This also removes leftover ".publishing" files and anything else not named by a needed
        // digest. Removal errors are ignored.
        if (needed.count(map.path().filename().string()) == 0) {
            std::error_code ignored;
            fs::remove_all(map.path(), ignored);
        }
    }
    return true;
}

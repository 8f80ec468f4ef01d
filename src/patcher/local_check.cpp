#include "patcher/local_check.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "patcher/file_digest.hpp"
#include "patcher/listed_path.hpp"
#include "patcher/partial_files.hpp"
#include "patcher/patcher.hpp"
#include "patcher/shown_file.hpp"
#include "patcher/verified_files.hpp"
#include "platform/file_names.hpp"
#include "platform/open_file.hpp"
#include "util/file_system.hpp"
#include "util/text.hpp"

namespace {

// A listed path and a path the scan met are one file when they differ only
// in their separators ('\\' in the list, '/' on disk).
char separatorBlind(char character) {
    return character == '\\' ? '/' : character;
}

std::uint64_t separatorBlindHash(std::string_view path) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char character : path) {
        hash = (hash ^ static_cast<unsigned char>(separatorBlind(character))) * 1099511628211ull;
    }
    return hash;
}

struct SeparatorBlindHash {
    std::size_t operator()(std::string_view path) const {
        return static_cast<std::size_t>(separatorBlindHash(path));
    }
};

struct SeparatorBlindEqual {
    bool operator()(std::string_view left, std::string_view right) const {
        return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                          [](char a, char b) { return separatorBlind(a) == separatorBlind(b); });
    }
};

// The listed names of one folder: an open-addressed table of entry
// positions, sized once for all its names. The scan looks up the names of a
// folder in a row, and one folder's table stays in the cache meanwhile,
// where a single table for a million files would be read at random.
class ListedNames {
public:
    void expectOneMore() { ++expected_; }

    // A name listed twice: the first entry stands for both.
    void add(std::string_view name, std::size_t position) {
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

    std::optional<std::size_t> find(std::string_view name) const {
        const Slot& slot = slots_[slotOf(name)];
        if (slot.positionAfter == 0) {
            return std::nullopt;
        }
        return slot.positionAfter - 1;
    }

private:
    // A list holds far fewer than 2^32 entries (each costs over a hundred
    // bytes here), and a name is far shorter.
    struct Slot {
        const char* name = nullptr;
        std::uint32_t nameSize = 0;
        std::uint32_t positionAfter = 0;  // the entry's position + 1; 0 when free
    };

    // The slot holding this name, or the free one where it would go; at most
    // half the slots are used, so a free one ends every search.
    std::size_t slotOf(std::string_view name) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t index = std::hash<std::string_view>()(name) & mask;;
             index = (index + 1) & mask) {
            const Slot& slot = slots_[index];
            if (slot.positionAfter == 0 || std::string_view(slot.name, slot.nameSize) == name) {
                return index;
            }
        }
    }

    std::size_t expected_ = 0;
    std::vector<Slot> slots_;
};

// Every listed path, by folder, as the file system compares names: exact
// bytes where case matters, folded where it does not (a folder "addons" on
// disk holds the listed "Addons\\x.pbo"). Where names are compared byte for
// byte the entries' own paths are the keys, so a list of a million files is
// not held twice. Unsafe paths are kept too: what one names is never
// deleted, and one that leaves the folder matches nothing the scan meets.
class ListedPaths {
public:
    explicit ListedPaths(const std::vector<ChecksumEntry>& entries)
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

    // The names listed in the '/'-separated folder below the game folder (""
    // for the game folder itself); null when none is.
    const ListedNames* namesIn(std::string_view relativeFolder) const {
        const std::string folded = foldCase_ ? fileNameKey(relativeFolder) : std::string();
        const auto found = folders_.find(foldCase_ ? std::string_view(folded) : relativeFolder);
        return found == folders_.end() ? nullptr : &found->second;
    }

    // The position of the first entry naming the file `name` of a folder.
    std::optional<std::size_t> find(const ListedNames& names, std::string_view name) const {
        // A name holding a backslash (possible on POSIX) is never listed: the
        // list's backslashes are separators.
        if (name.find('\\') != std::string_view::npos) {
            return std::nullopt;
        }
        return foldCase_ ? names.find(fileNameKey(name)) : names.find(name);
    }

private:
    struct SplitKey {
        std::string_view folder;  // "" for a name alone
        std::string_view name;
    };

    // A key's folder and name, at its last separator. None for a key that
    // begins with one: the scan meets no such path.
    static std::optional<SplitKey> splitKey(std::string_view key) {
        const std::size_t last = key.find_last_of("\\/");
        if (last == std::string_view::npos) {
            return SplitKey{{}, key};
        }
        if (last == 0) {
            return std::nullopt;
        }
        return SplitKey{key.substr(0, last), key.substr(last + 1)};
    }

    bool foldCase_;
    std::vector<std::string> foldedKeys_;
    std::unordered_map<std::string_view, ListedNames, SeparatorBlindHash, SeparatorBlindEqual>
        folders_;
};

// Where the file system folds case, two listed paths that differ only in case
// are one file whose content each entry would replace in turn on every run.
// Marks the positions of every such entry; the same path listed twice byte
// for byte is no clash (both entries name one file with one content).
std::vector<bool> caseClashes(const std::vector<ChecksumEntry>& entries) {
    std::vector<bool> clashes(entries.size(), false);
    if (!fileNamesIgnoreCase()) {
        return clashes;
    }
    std::vector<std::string> keys(entries.size());
    std::unordered_map<std::string, std::string_view> firstSpelling;
    std::unordered_set<std::string> clashingKeys;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (isUnsafeListedPath(entries[index].path)) {
            continue;
        }
        keys[index] = fileNameKey(localRelativePath(entries[index].path));
        const auto [first, added] = firstSpelling.try_emplace(keys[index], entries[index].path);
        if (!added && first->second != entries[index].path) {
            clashingKeys.insert(keys[index]);
        }
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
        clashes[index] = !keys[index].empty() && clashingKeys.contains(keys[index]);
    }
    return clashes;
}

bool isRunningExecutable(const Patcher& patcher, const std::filesystem::path& file) {
    const auto& running = patcher.environment.runningExecutable;
    if (!running) {
        return false;
    }
    std::error_code error;
    return std::filesystem::equivalent(file, *running, error);
}

// Lists the folder once: a folder below the game folder that holds nothing
// when met is removed; anything else is looked at entry by entry, and
// folders are walked in the same way. Listed regular files met are noted in
// `found`.
void scanFolder(const Patcher& patcher, const std::filesystem::path& folder,
                const std::string& relativeFolder, const ListedPaths& listed, FolderScan& found) {
    auto listing = DirectoryListing::open(folder);
    if (!listing) {
        return;
    }
    std::optional<DirectoryEntry> entry = listing->next();
    if (!entry && !relativeFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove(folder, ignored);
        return;
    }
    const ListedNames* names = listed.namesIn(relativeFolder);
    // The path below the game folder of what the listing gives, made only
    // where it is needed: a listed file needs no more than its name.
    const auto relativeOf = [&](const std::string& name) {
        return relativeFolder.empty() ? name : relativeFolder + "/" + name;
    };
    for (; entry; entry = listing->next()) {
        // The downloads in progress are continued or tidied by the download.
        if (relativeFolder.empty() && entry->name == partialFolderName) {
            continue;
        }
        if (entry->kind == EntryKind::Folder) {
            scanFolder(patcher, folder / entry->name, relativeOf(entry->name), listed, found);
            continue;
        }
        // Files, and links as links: never followed, so never descended into.
        if (const std::optional<std::size_t> position =
                names != nullptr ? listed.find(*names, entry->name) : std::nullopt) {
            if (entry->kind == EntryKind::File) {
                found.regularFile[*position] = true;
            }
            continue;
        }
        const std::filesystem::path full = folder / entry->name;
        if (isRunningExecutable(patcher, full)) {
            continue;
        }
        std::error_code error;
        std::filesystem::remove(full, error);
        if (const auto& fileDeleted = patcher.environment.observer.fileDeleted) {
            fileDeleted(relativeOf(entry->name), error);
        }
    }
}

// Whether a folder below the game folder is reached through a symbolic link,
// asked once per folder however many files it holds: a pack of thousands of
// files in a few folders would otherwise look at each folder once per file.
class LinkedFolders {
public:
    bool crossesLink(const std::filesystem::path& gameFolder, const std::string& relativeFolder) {
        {
            const std::lock_guard lock(mutex_);
            if (const auto known = answers_.find(relativeFolder); known != answers_.end()) {
                return known->second;
            }
        }
        const bool crosses = pathCrossesLink(gameFolder, relativeFolder);
        const std::lock_guard lock(mutex_);
        answers_.emplace(relativeFolder, crosses);
        return crosses;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, bool> answers_;
};

// What the check found out about one entry.
enum class CheckOutcome { Good, NeedsUpdate, NotChecked };

CheckOutcome markNeedsUpdate(ShownFile& shown, ShownFile::Ticket ticket, ChecksumEntry& entry) {
    entry.needsUpdate = true;
    shown.setDone(ticket, 100);
    return CheckOutcome::NeedsUpdate;
}

CheckOutcome markGood(Patcher& patcher, ChecksumEntry& entry) {
    entry.needsUpdate = false;
    patcher.filesDone.fetch_add(1);
    return CheckOutcome::Good;
}

CheckOutcome markNotChecked(ChecksumEntry& entry, const char* reason) {
    entry.needsUpdate = false;
    entry.failed = true;
    entry.errorText = reason;
    return CheckOutcome::NotChecked;
}

// The folder of the entries one thread checks, held open while the next
// entries lie in it too (a list names the files of a folder together).
class CurrentFolder {
public:
    std::optional<ReadingFile> openRegularFile(const std::filesystem::path& gameFolder,
                                               std::string_view folder, std::string_view name) {
        if (!open_ || folder != name_) {
            name_ = folder;
            open_ = OpenFolder::open(gameFolder / name_);
        }
        return open_ ? open_->openRegularFile(name) : std::nullopt;
    }

private:
    std::string name_;
    std::optional<OpenFolder> open_;
};

// The slow way to a listed file, for one the scan did not find as a regular
// file where it belongs: what stands at its path decides. Opens it, or
// settles the entry and gives none.
std::optional<ReadingFile> openExamined(ShownFile& shown, ShownFile::Ticket ticket,
                                        LinkedFolders& linkedFolders,
                                        const std::filesystem::path& gameFolder,
                                        const std::string& folder, const std::string& relative,
                                        ChecksumEntry& entry, CheckOutcome& outcome) {
    if (linkedFolders.crossesLink(gameFolder, folder)) {
        outcome = markNotChecked(entry, unsafePathReason);
        return std::nullopt;
    }
    const std::filesystem::path full = gameFolder / relative;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(full, error);
    // A link: the download puts a real file in its place.
    if (error || std::filesystem::is_symlink(status) || !std::filesystem::exists(status) ||
        std::filesystem::is_directory(status)) {
        outcome = markNeedsUpdate(shown, ticket, entry);
        return std::nullopt;
    }
    // A socket, pipe or device is no game file, and opening one may block:
    // it goes unopened, and the download puts the file where it was.
    if (!std::filesystem::is_regular_file(status)) {
        std::filesystem::remove(full, error);
        outcome = markNeedsUpdate(shown, ticket, entry);
        return std::nullopt;
    }
    std::optional<ReadingFile> file = openForReading(full);
    if (!file) {
        outcome = markNotChecked(entry, "failed to open for checking");
    }
    return file;
}

// One entry, in the fixed order of the tests: path, existence, opening, size,
// digest. Touches only its own entry, so entries are checked side by side.
CheckOutcome checkEntry(Patcher& patcher, ShownFile& shown, LinkedFolders& linkedFolders,
                        CurrentFolder& currentFolder, const std::filesystem::path& gameFolder,
                        ChecksumEntry& entry, bool foundAsFile, bool fullCheck) {
    // A placeholder total, so that an entry settled at once shows a full bar.
    const ShownFile::Ticket ticket = shown.showUnlessBusy(entry.path, 100, 0);

    if (isUnsafeListedPath(entry.path)) {
        return markNotChecked(entry, unsafePathReason);
    }
    const std::string relative = localRelativePath(entry.path);
    const std::size_t lastSeparator = relative.rfind('/');
    const std::string folder =
        lastSeparator == std::string::npos ? std::string() : relative.substr(0, lastSeparator);
    std::optional<ReadingFile> file;
    if (foundAsFile) {
        const std::string_view name = std::string_view(relative).substr(
            lastSeparator == std::string::npos ? 0 : lastSeparator + 1);
        file = currentFolder.openRegularFile(gameFolder, folder, name);
    }
    if (!file) {
        CheckOutcome outcome = CheckOutcome::NotChecked;
        file = openExamined(shown, ticket, linkedFolders, gameFolder, folder, relative, entry,
                            outcome);
        if (!file) {
            return outcome;
        }
    }
    if (file->size() != entry.size) {
        return markNeedsUpdate(shown, ticket, entry);
    }
    const std::uint64_t length = entry.size;
    shown.setTotal(ticket, length);
    // Taken before reading, so that a change made while hashing shows as
    // another time in the next run.
    const std::optional<FileStamp> stamp =
        length >= digestLimit ? stampOf(gameFolder / relative) : std::optional<FileStamp>();
    std::optional<std::string> recorded;
    if (stamp && !fullCheck) {
        recorded = patcher.verifiedFiles.digestIfUnchanged(entry.path, *stamp);
    }
    if (recorded) {
        // Untouched since it was verified: its content is known unread.
        if (*recorded != entry.digest) {
            return markNeedsUpdate(shown, ticket, entry);
        }
        return markGood(patcher, entry);
    }
    std::uint64_t done = 0;
    const std::string digest = fileDigest(*file, [&](std::size_t count) {
        done += count;
        patcher.phaseBytes.fetch_add(count);
        shown.setDone(ticket, done);
    });
    file.reset();
    if (digest != entry.digest) {
        patcher.verifiedFiles.forget(entry.path);
        return markNeedsUpdate(shown, ticket, entry);
    }
    if (stamp) {
        patcher.verifiedFiles.remember(entry.path, *stamp, digest);
    }
    return markGood(patcher, entry);
}

std::size_t checkThreadCount(std::size_t configured, std::size_t entryCount) {
    std::size_t count = configured;
    if (count == 0) {
        count = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()),
                                      maxCheckThreads);
    }
    return std::max<std::size_t>(1, std::min(count, entryCount));
}

}  // namespace

FolderScan removeUnlistedFiles(Patcher& patcher, const std::filesystem::path& gameFolder,
                               const std::vector<ChecksumEntry>& entries) {
    FolderScan found;
    found.regularFile.assign(entries.size(), false);
    scanFolder(patcher, gameFolder, {}, ListedPaths(entries), found);
    return found;
}

CheckCounts checkFiles(Patcher& patcher, const std::filesystem::path& gameFolder,
                       std::vector<ChecksumEntry>& entries, const FolderScan& scan) {
    patcher.filesDone.store(0);
    patcher.filesTotal.store(entries.size());
    patcher.phaseBytes.store(0);
    patcher.status.store(UpdateStatus::CheckingFiles);
    patcher.statusMessage.set({});
    const bool fullCheck = patcher.fullCheck.load();

    // Entries are handed out in list order; each thread checks one at a time.
    ShownFile shown(patcher);
    LinkedFolders linkedFolders;
    std::vector<CheckOutcome> outcomes(entries.size(), CheckOutcome::Good);
    const std::vector<bool> clashes = caseClashes(entries);
    std::atomic<std::size_t> next{0};
    const auto checkUntilNoneLeft = [&] {
        CurrentFolder currentFolder;
        for (;;) {
            const std::size_t index = next.fetch_add(1);
            if (index >= entries.size()) {
                return;
            }
            const bool foundAsFile = index < scan.regularFile.size() && scan.regularFile[index];
            outcomes[index] = clashes[index]
                                  ? markNotChecked(entries[index], caseClashReason)
                                  : checkEntry(patcher, shown, linkedFolders, currentFolder,
                                               gameFolder, entries[index], foundAsFile, fullCheck);
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t threads = checkThreadCount(patcher.environment.checkThreads, entries.size());
    for (std::size_t count = 1; count < threads; ++count) {
        try {
            helpers.emplace_back(checkUntilNoneLeft);
        } catch (const std::system_error&) {
            break;  // fewer threads check the same entries
        }
    }
    checkUntilNoneLeft();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    // What was hashed is not read again by the next run, even when this one
    // is cut short during the downloads.
    patcher.verifiedFiles.keepOnly(entries);
    patcher.verifiedFiles.save();

    CheckCounts counts;
    for (const CheckOutcome outcome : outcomes) {
        counts.toUpdate += outcome == CheckOutcome::NeedsUpdate ? 1 : 0;
        counts.notChecked += outcome == CheckOutcome::NotChecked ? 1 : 0;
    }
    return counts;
}

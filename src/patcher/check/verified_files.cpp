/*
 * Keeps, for each listed path, the size, write time and digest of a large file found good, so that
 * a later check can trust that digest while the stamp is unchanged. load reads a tab-separated
 * text record whose first two lines must be the format line and the game folder, and keeps nothing
 * if any line is malformed. remember, forget and keepOnly edit the map in memory and set changed_.
 * save writes the record back only when something changed. Every public member takes mutex_, so
 * check threads can share one instance.
 */
#include "patcher/check/verified_files.hpp"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "patcher/check/local_check.hpp"
#include "patcher/tree/listed_digest.hpp"
#include "platform/open_file.hpp"
#include "util/record_file.hpp"

namespace {

constexpr std::string_view formatLine = "kestrel verified files 1";

// Far above any real record (one line per large game file); a larger file is
// damaged, and is not read into memory.
constexpr std::size_t largestRecordFile = 16u << 20;

// Reads in 64 KiB chunks; a short read ends the loop, and it succeeds only if ferror is clear.
// Content past largestRecordFile stops reading and fails, so a damaged huge file is not loaded.
bool readWholeFile(const std::filesystem::path& path, std::string& content) {
    std::FILE* file = openFile(path, "rb");
    if (file == nullptr) {
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const std::size_t count = std::fread(buffer, 1, sizeof buffer, file);
        content.append(buffer, count);
        if (content.size() > largestRecordFile) {
            ok = false;
            break;
        }
        if (count < sizeof buffer) {
            ok = std::ferror(file) == 0;
            break;
        }
    }
    std::fclose(file);
    return ok;
}

// The whole field must parse: an empty field, trailing text or an out-of-range value fails. For
// example, "12x" stops at 'x' and is rejected.
template <typename Number>
bool readNumber(std::string_view text, Number& number) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    return !text.empty() && error == std::errc() && stop == end;
}

// Takes the text up to the next tab, or the rest when `last`.
bool nextField(std::string_view& line, std::string_view& field, bool last = false) {
    // The last field must be non-empty and hold no further tab, so a line with an extra field
    // fails to load.
    if (last) {
        field = line;
        line = {};
        return !field.empty() && field.find('\t') == std::string_view::npos;
    }
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
        return false;
    }
    field = line.substr(0, tab);
    line.remove_prefix(tab + 1);
    return true;
}

}  // namespace

// Either failure yields none, and the caller then neither trusts nor records the file. The time is
// the file clock's raw tick count, so a stamp compares equal only on the same clock's ticks.
std::optional<FileStamp> stampOf(const std::filesystem::path& file) {
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(file, error);
    if (error) {
        return std::nullopt;
    }
    const auto modified = std::filesystem::last_write_time(file, error);
    if (error) {
        return std::nullopt;
    }
    return FileStamp{size, static_cast<std::int64_t>(modified.time_since_epoch().count())};
}

void VerifiedFiles::load(const std::optional<std::filesystem::path>& recordFile,
                         const std::filesystem::path& gameFolder, bool startEmpty) {
    // State is reset before reading, so any early return below leaves an empty record and a later
    // save writes nothing until a change.
    const std::lock_guard lock(mutex_);
    file_ = recordFile;
    gameFolder_ = gameFolder.generic_string();
    records_.clear();
    changed_ = false;
    saveFailureTold_ = false;
    std::string content;
    if (!file_ || startEmpty || !readWholeFile(*file_, content)) {
        return;
    }
    // Every line must read back whole, or nothing of it is trusted.
    std::unordered_map<std::string, Record> loaded;
    std::string_view rest = content;
    std::size_t lineNumber = 0;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            // A last line without its newline means a cut-short write, and the whole file is
            // dropped.
            return;  // cut short
        }
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != formatLine) {
                return;
            }
            continue;
        }
        if (lineNumber == 2) {
            // The folder is compared in generic form, as save writes it, so a record moved to
            // another game folder is ignored.
            if (line != gameFolder_) {
                return;  // written for another game folder
            }
            continue;
        }
        std::string_view size, modified, digest, path;
        Record record;
        if (!nextField(line, size) || !nextField(line, modified) || !nextField(line, digest) ||
            !nextField(line, path, true) || !readNumber(size, record.stamp.size) ||
            !readNumber(modified, record.stamp.modified) || !ListedDigest(digest).canVerify()) {
            return;
        }
        record.digest = std::string(digest);
        loaded[std::string(path)] = std::move(record);
    }
    // The records are replaced only after both header lines matched and every later line parsed.
    if (lineNumber >= 2) {
        records_ = std::move(loaded);
    }
}

std::optional<std::string> VerifiedFiles::digestIfUnchanged(const std::string& listedPath,
                                                            const FileStamp& stamp) const {
    const std::lock_guard lock(mutex_);
    const auto found = records_.find(listedPath);
    // Size and time must both match; a file rewritten with the same size but a new time is hashed
    // again.
    if (found == records_.end() || !(found->second.stamp == stamp)) {
        return std::nullopt;
    }
    return found->second.digest;
}

void VerifiedFiles::remember(const std::string& listedPath, const FileStamp& stamp,
                             std::string_view digest) {
    if (!ListedDigest(digest).canVerify()) {
        return;  // no file can match it, and the record would not read back
    }
    const std::lock_guard lock(mutex_);
    // An absent path gets a new record here; an identical stamp and digest leave changed_ unset,
    // so an unchanged check writes nothing.
    Record& record = records_[listedPath];
    if (record.stamp == stamp && record.digest == digest) {
        return;
    }
    record = Record{stamp, std::string(digest)};
    changed_ = true;
}

void VerifiedFiles::forget(const std::string& listedPath) {
    const std::lock_guard lock(mutex_);
    if (records_.erase(listedPath) > 0) {
        changed_ = true;
    }
}

void VerifiedFiles::keepOnly(const std::vector<ChecksumEntry>& entries) {
    const std::lock_guard lock(mutex_);
    if (records_.empty()) {
        return;
    }
    // Records are few (large files only), lists may name a million files:
    // only the listed paths that have a record are gathered.
    std::unordered_set<std::string_view> listed;
    for (const ChecksumEntry& entry : entries) {
        if (const auto record = records_.find(entry.path); record != records_.end()) {
            listed.insert(record->first);
        }
    }
    for (auto record = records_.begin(); record != records_.end();) {
        if (listed.contains(record->first)) {
            ++record;
        } else {
            record = records_.erase(record);
            changed_ = true;
        }
    }
}

void VerifiedFiles::rememberDownloaded(const std::string& listedPath,
                                       const std::filesystem::path& file, std::string_view digest) {
    const std::optional<FileStamp> stamp = stampOf(file);
    // Files below digestLimit are always hashed by the check, so their records are dropped rather
    // than kept.
    if (!stamp || stamp->size < digestLimit) {
        forget(listedPath);
        return;
    }
    remember(listedPath, *stamp, digest);
    // Saved at once, so a download that is cut short later still spares the next run from reading
    // this file.
    save();
}

bool VerifiedFiles::save() {
    const std::lock_guard lock(mutex_);
    return saveLocked();
}

// The caller must hold mutex_.
bool VerifiedFiles::saveLocked() {
    if (!changed_ || !file_) {
        return true;
    }
    std::string content(formatLine);
    content += '\n';
    content += gameFolder_;
    content += '\n';
    for (const auto& [path, record] : records_) {
        // A path that could not be read back is left out: its file is hashed.
        if (path.find_first_of("\t\n") != std::string::npos || path.empty()) {
            continue;
        }
        content += std::to_string(record.stamp.size);
        content += '\t';
        content += std::to_string(record.stamp.modified);
        content += '\t';
        content += record.digest;
        content += '\t';
        content += path;
        content += '\n';
    }
    std::error_code error;
    // On failure, changed_ stays set so a later save tries again, and the listener is told only
    // once per load.
    if (!writeRecordFile(*file_, content, error)) {
        if (saveFailureListener_ && !saveFailureTold_) {
            saveFailureTold_ = true;
            saveFailureListener_("The data folder " + file_->parent_path().string() +
                                 " cannot be written: the record of verified files " +
                                 file_->string() + " was not saved (" + error.message() + ")");
        }
        return false;
    }
    changed_ = false;
    return true;
}

void VerifiedFiles::tellSaveFailuresTo(std::function<void(const std::string& text)> listener) {
    const std::lock_guard lock(mutex_);
    saveFailureListener_ = std::move(listener);
}

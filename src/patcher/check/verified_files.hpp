#pragma once
// The record of large game files as they were when last verified: per listed
// path its size, modification time and digest, taken when a download
// matched its digest or the check hashed the file and found it good. With it
// a normal check reads a file of digestLimit bytes or more only when its
// time (or size) differs from the record, or it has no record, so a file
// damaged or replaced behind the engine's back is found by the next run and
// an untouched one costs no reading. Smaller files are hashed by every check
// and are not recorded.
//
// One small text file in the data folder, for one game folder: loaded once
// per run, written whole to a new file beside itself, put on the disk and
// then renamed over (never through a link), so a reader finds the old
// record or the new one, after a power cut too. A missing or damaged file,
// or one written for another game folder, is an empty record, never an
// error. The operations may be called from several threads at once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "patcher/tree/checksum_list.hpp"

inline constexpr std::string_view verifiedFilesName = "verified-files.txt";

// What the file system says of a file without reading it.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // ticks of the file clock

    bool operator==(const FileStamp&) const = default;
};

// None when the file cannot be looked at.
std::optional<FileStamp> stampOf(const std::filesystem::path& file);

class VerifiedFiles {
public:
    // Starts the run's record from `recordFile` (none: kept in memory for this
    // run only). `startEmpty` drops what the file holds, as a full check
    // does, which rebuilds it.
    void load(const std::optional<std::filesystem::path>& recordFile,
              const std::filesystem::path& gameFolder, bool startEmpty);

    // The digest the listed file had when it was verified, provided its size
    // and time are still the recorded ones.
    std::optional<std::string> digestIfUnchanged(const std::string& listedPath,
                                                 const FileStamp& stamp) const;

    // In memory; `save` writes it out.
    void remember(const std::string& listedPath, const FileStamp& stamp, std::string_view digest);
    void forget(const std::string& listedPath);
    // Drops the records of paths the list no longer names, so that the record
    // stays as small as the list's large files.
    void keepOnly(const std::vector<ChecksumEntry>& entries);

    // A downloaded file just put in place after its digest matched: recorded
    // and written out at once when it is large enough to be recorded, so
    // that a run cut short afterwards does not read it again.
    void rememberDownloaded(const std::string& listedPath, const std::filesystem::path& file,
                            std::string_view digest);

    // Writes the record file when something changed since it was loaded or
    // last written. False when it could not be written (the next run then
    // hashes what it does not find, and nothing else is lost).
    bool save();

    // Told, once per loaded record, why it could not be written (a
    // sentence naming the data folder). Set before the first run.
    void tellSaveFailuresTo(std::function<void(const std::string& text)> listener);

private:
    struct Record {
        FileStamp stamp;
        std::string digest;
    };
    bool saveLocked();

    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> file_;
    std::string gameFolder_;
    std::unordered_map<std::string, Record> records_;
    bool changed_ = false;
    std::function<void(const std::string& text)> saveFailureListener_;
    bool saveFailureTold_ = false;
};

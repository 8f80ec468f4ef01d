#pragma once
// The update engine as the window sees it: the Patcher's shared fields, the
// status codes, the outcome messages and startPatcher, which runs one update
// run on a worker thread. The worker writes the fields; any other thread may
// read them at any time (counters, status and flags are atomics, texts are
// SharedText copies). The Patcher knows nothing of the window: it is given
// its servers, folders and waits in a PatcherEnvironment, and it never
// shows or asks anything except through these fields. What a record needs
// beyond them (each request with the cause of a failure, each deleted file,
// each run's start and outcome) goes to the environment's RunObserver.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "net/http_transfer.hpp"
#include "patcher/check/adopted_folders.hpp"
#include "patcher/check/verified_files.hpp"
#include "patcher/release/signed_release.hpp"
#include "patcher/tree/block_map.hpp"
#include "settings/launcher_settings.hpp"
#include "util/shared_text.hpp"

// The numbers are what is stored and compared; 2 and 9 never occur.
enum class UpdateStatus : std::int32_t {
    Failed = 0,
    Starting = 1,
    CheckingForUpdates = 3,
    UpdatingLauncher = 4,
    DownloadingChecksums = 5,
    CheckingFiles = 6,
    DownloadingFiles = 7,
    Finished = 8,
    ChecksumListFailed = 10,
    FilesNotChecked = 11,
    DownloadIssues = 12,
    LocalIssues = 13,
};

// Finished and every status after it end a run after which the game may be
// played.
inline bool isFinishedStatus(UpdateStatus status) {
    return static_cast<std::int32_t>(status) >= static_cast<std::int32_t>(UpdateStatus::Finished);
}

// Texts of statusMessage.
inline constexpr std::string_view initializingMessage = "Initializing...";
inline constexpr std::string_view checkingForUpdatesMessage = "Checking for updates...";
inline constexpr std::string_view downloadingChecksumsMessage = "Downloading latest patch info...";
inline constexpr std::string_view waitingForFolderMessage =
    "Another program is updating the game. Waiting...";

// Outcome messages, each the whole final statusMessage of a run.
inline constexpr std::string_view noInternetMessage =
    "There is no internet connection!\nTry again later.";
inline constexpr std::string_view updaterDisabledMessage =
    "The updater is disabled but you can still play.";
inline constexpr std::string_view launcherNotUpdatedMessage =
    "The Launcher cannot be updated. Wrong File downloaded!";
inline constexpr std::string_view checksumListNotLoadedMessage =
    "The game was not updated and might not work properly:\nLoading patch info failed!";
inline constexpr std::string_view checksumListCorruptedMessage =
    "The game was not updated and might not work properly:\nCorrupted patch info file!";
inline constexpr std::string_view filesNotCheckedMessage =
    "The game was not updated and might not work properly:\nSome local files could not be "
    "checked!";
inline constexpr std::string_view nothingToUpdateButNotCheckedMessage =
    "The game was not updated and might not work properly:\nNo local files to update, but some "
    "could not be checked!";
inline constexpr std::string_view localIssuesMessage =
    "The game was not updated and might not work properly:\nSome files had local issues. They "
    "might be in use or you don't have access to them.";
inline constexpr std::string_view downloadIssuesMessage =
    "The game was not updated and might not work properly:\nSome files had download issues.";
inline constexpr std::string_view filesUpdatedMessage = "All files have been successfully updated!";
inline constexpr std::string_view filesUpToDateMessage =
    "All files have been checked and are up to date!";
// The player kept the files of a folder no run had adopted (status
// FilesNotChecked): nothing was deleted, checked or downloaded.
inline constexpr std::string_view unlistedFilesKeptMessage =
    "The game was not updated and might not work properly:\nYour files were kept. Check Files "
    "asks again, or start the launcher in a folder of its own.";
inline constexpr std::string_view folderBusyMessage =
    "The game was not updated:\nAnother program is updating the game folder.";

// What a run does when another program is updating its game folder.
enum class BusyFolder { Wait, GiveUp };

// What a run tells whoever keeps a record of it (the launcher's log,
// kestrel sync's standard error). Called on the run's worker thread; any
// member may be empty.
struct RunObserver {
    std::function<void(bool fullCheck)> runStarted;
    // Every request of the run as it finishes, failures with their cause.
    TransferObserver transferFinished;
    // A file of the game folder that the checksum list does not name, by its
    // path below the game folder ('/' separators); `error` is set when it
    // could not be deleted.
    std::function<void(const std::string& relativePath, const std::error_code& error)> fileDeleted;
    // Each game file the download phase takes up, by its listed path and
    // size; it ends done (put in place, verified) or failed, with the cause
    // of its last attempt ("http://.../a.pbo: HTTP 404 Not Found").
    std::function<void(const std::string& listedPath, std::uint64_t size)> fileStarted;
    std::function<void(const std::string& listedPath, std::uint64_t size)> fileDone;
    std::function<void(const std::string& listedPath, const std::string& cause)> fileFailed;
    // A large file whose update from the old version gave up, and why; the
    // file is then downloaded whole.
    std::function<void(const std::string& listedPath, const std::string& cause)> deltaFellBack;
    // The run's last status and message. A run that handed over to a new
    // launcher ends the process before (in production).
    std::function<void(UpdateStatus status, const std::string& message)> runFinished;
    // Something the release key does not vouch for, refused, with which file
    // and which check ("http://.../latest.txt: the signature does not match
    // ..."). Only runs with a release key refuse anything.
    std::function<void(const std::string& reason)> refused;
    // Something that changed the run's course, in a sentence for a person
    // naming the file or folder it is about: an answer that was not a patch
    // info file, too little free space for the download, a record of the
    // data folder that could not be read (kept aside) or written, a data
    // folder that cannot be written.
    std::function<void(const std::string& text)> notice;
    // Another program holds the game folder's lock (`lockFile`): the run
    // waits for it, or ends at once when the environment says not to wait.
    std::function<void(const std::filesystem::path& lockFile, BusyFolder choice)> folderBusy;
    // The game folder's lock could not be taken at all, and why; the run
    // goes on without it.
    std::function<void(const std::string& cause)> folderNotLocked;
};

// What a run works on, given by whoever creates the Patcher.
struct PatcherEnvironment {
    // Base addresses (no trailing slash) that publish the patch info file,
    // tried in order. The launcher passes its unscrambled built-ins.
    std::vector<std::string> patchInfoServers;
    // The folder mirrored to the checksum list.
    std::filesystem::path gameFolder;
    // The running launcher: compared with the published one before any game
    // file, and never deleted by the scan. Absent: no launcher check.
    std::optional<std::filesystem::path> runningExecutable;
    // Emptied before a full check, but for the files a player keeps (the
    // nickname, the log; see dataFilesKept); holds the record of verified
    // large files. Absent: nothing is emptied, and the record lives for one
    // run only.
    std::optional<std::filesystem::path> dataFolder;
    // The record of adopted game folders (check/adopted_folders.hpp): a game
    // folder it does not name loses no unlisted file before the player
    // agrees. Absent: the one in the data folder; neither: every folder is
    // taken as adopted.
    std::optional<std::filesystem::path> adoptedFoldersRecord;
    // The release key and where the highest accepted release is kept; no
    // key: nothing is signed and nothing is checked beyond the digests.
    ReleaseTrust trust;
    // Time limits and in-memory body cap of every transfer.
    TransferOptions transfer;
    // Files downloaded at once, and so connections per update server.
    std::size_t downloadConnections = LauncherSettings::downloadConnections;
    // The most bytes per second the game files arrive at, all connections
    // together; 0 for no limit.
    std::uint64_t downloadSpeedLimit = LauncherSettings::downloadSpeedLimit;
    // Threads that check files at once; 0: one per core, at most four.
    std::size_t checkThreads = 0;
    // Files from this size on are updated from their old version through
    // the server's block maps when it has them.
    std::uint64_t blockMapThreshold = defaultBlockMapThreshold;
    // Wait after a failed file transfer before the next attempt. A file
    // whose transfers the link keeps cutting waits twice as long after each
    // cut that brought nothing, up to `longestRetryPause`.
    std::chrono::milliseconds retryPause{500};
    std::chrono::milliseconds longestRetryPause{4'000};
    // How long the update server may answer nothing at all (no connection,
    // no byte) before a download phase gives it up, as when a file fails all
    // its attempts. A dropped link that comes back sooner costs the run
    // nothing but the wait; 45 s lets a 30 s outage pass with the longest
    // pause after it.
    std::chrono::milliseconds serverSilenceLimit{45'000};
    // Bytes free to this user on the volume of a folder, asked before the
    // download phase; none when the system cannot tell. Tests put here an
    // answer that their volume does not give.
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> freeSpace =
        [](const std::filesystem::path& folder) -> std::optional<std::uint64_t> {
        std::error_code error;
        const std::filesystem::space_info space = std::filesystem::space(folder, error);
        if (error) {
            return std::nullopt;
        }
        return space.available;
    };
    // Whether a run waits while another program updates the game folder,
    // and how often it looks again meanwhile.
    BusyFolder busyFolder = BusyFolder::Wait;
    std::chrono::milliseconds folderLockPoll{200};
    // How often a raised report looks for the player's answer.
    std::chrono::milliseconds reportPoll{100};
    // Called once the verified new launcher has been started; it must not
    // return in production. When it does return (tests), the run ends at once.
    std::function<void()> endProcess = [] { std::_Exit(0); };
    RunObserver observer;
};

// What a raised report asks; continueAnyway is the "yes".
enum class ReportQuestion : std::uint8_t {
    ContinueWithout,  // go on without the files that could not be checked or updated
    DeleteUnlisted,   // delete the unlisted files of a folder no run has adopted
};

// Shared state of the update engine. Fields are in the order the window
// knows them; the report handshake uses release stores and acquire loads.
struct Patcher {
    explicit Patcher(PatcherEnvironment environment = {});
    // Waits for a running worker; a report it is waiting on is answered
    // "not continue" and the run ends without raising another.
    ~Patcher();
    Patcher(const Patcher&) = delete;
    Patcher& operator=(const Patcher&) = delete;

    std::atomic<std::uint64_t> fileBytesDone{0};
    std::atomic<std::uint64_t> fileBytesTotal{0};
    std::atomic<std::uint64_t> filesDone{0};
    std::atomic<std::uint64_t> filesTotal{0};
    std::atomic<std::uint64_t> phaseBytes{0};
    // Bytes the download phase has still to fetch, by what it knows now
    // (the files not started and the rest of those in flight); phaseBytes
    // and this make its total.
    std::atomic<std::uint64_t> phaseBytesToGo{0};
    SharedText currentFile;
    SharedText statusMessage{std::string(initializingMessage)};
    SharedText launcherHeadline;
    SharedText linksText;
    std::atomic<bool> waitingForDecision{false};
    std::atomic<bool> continueAnyway{false};
    SharedText reportText;
    // Set before waitingForDecision is raised, with the counts of the
    // question before deleting the unlisted files.
    std::atomic<ReportQuestion> reportQuestion{ReportQuestion::ContinueWithout};
    std::atomic<std::uint64_t> unlistedFiles{0};
    std::atomic<std::uint64_t> unlistedBytes{0};
    std::atomic<bool> fullCheck{false};
    std::atomic<UpdateStatus> status{UpdateStatus::Starting};
    // Game file bytes of this run: received over the network, and what whole
    // downloads of the files put in place would have received.
    std::atomic<std::uint64_t> fileBytesFetched{0};
    std::atomic<std::uint64_t> fileBytesWhole{0};
    // The speed limit of the runs started from now on (bytes per second, 0
    // for none): the environment's at first, the player's choice once the
    // window sets it before a run.
    std::atomic<std::uint64_t> downloadSpeedLimit;

    const PatcherEnvironment environment;

    // Set by startPatcher while it waits for the previous worker: that run
    // then ends without raising another report nobody could answer.
    std::atomic<bool> restartPending{false};
    // Large files as they were when last verified; loaded as each run starts.
    VerifiedFiles verifiedFiles;
    // The highest release accepted with the release key during this
    // Patcher's life (the worker's only), besides the trust's state file.
    std::uint64_t acceptedRelease = 0;
    std::thread worker;
};

// The window's thread only. Sets fullCheck and Starting, waits for the
// previous worker to end, then starts a new run.
void startPatcher(Patcher& patcher, bool fullCheck);

// The player's answer to a raised report: continueAnyway first, then the
// flag cleared, so the worker sees the answer once it sees the flag drop.
inline void answerReport(Patcher& patcher, bool continueAnyway) {
    patcher.continueAnyway.store(continueAnyway, std::memory_order_release);
    patcher.waitingForDecision.store(false, std::memory_order_release);
}

// Tells the run's observer why something was refused.
inline void refuse(const Patcher& patcher, const std::string& reason) {
    if (patcher.environment.observer.refused) {
        patcher.environment.observer.refused(reason);
    }
}

// Tells the run's observer what changed the run's course.
inline void notify(const Patcher& patcher, const std::string& text) {
    if (patcher.environment.observer.notice) {
        patcher.environment.observer.notice(text);
    }
}

// "Try again" on a raised report: the running run ends without trying further
// servers or raising another report, then a normal run starts. Clearing the
// flag and calling startPatcher(patcher, false) also ends the old run safely,
// but it may begin one more pass before it notices.
void tryAgain(Patcher& patcher);

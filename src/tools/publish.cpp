#include "tools/publish.hpp"

#include "patcher/digest/file_digest.hpp"
#include "patcher/tree/checksum_list.hpp"
#include "patcher/tree/files_in_progress.hpp"
#include "patcher/tree/links_file.hpp"
#include "patcher/tree/listed_path.hpp"
#include "patcher/tree/patch_info.hpp"
#include "patcher/tree/update_tree.hpp"
#include "platform/durable_file.hpp"
#include "settings/launcher_settings.hpp"
#include "tools/block_maps.hpp"
#include "util/file_system.hpp"

#include <algorithm>
#include <fstream>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view temporarySuffix = ".publishing";

struct GameFile {
    fs::path source;
    std::string relative;  // '/' separators
    std::string listed;    // '\' separators
    std::uint64_t size = 0;
};

std::string describe(const fs::path& path) {
    return "'" + path.string() + "'";
}

std::string listedPathOf(std::string relative) {
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return relative;
}

// Why a file name cannot go into the checksum list, or "".
std::string nameProblem(std::string_view relative) {
    for (const char c : relative) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            return "its name holds a tab, which separates the fields of the checksum list";
        }
        if (c == '\n') {
            return "its name holds a line feed, which ends a line of the checksum list";
        }
        if (byte < 0x20 || byte == 0x7f) {
            return "its name holds a control character, which the launcher refuses";
        }
        if (c == '\\') {
            return "its name holds a backslash, which the checksum list uses between folders";
        }
    }
    return {};
}

// Why Windows players could not store a file or folder of this name, or "".
// Launchers refuse such a listed name on every system.
std::string windowsProblem(std::string_view name) {
    switch (windowsNameProblem(name)) {
        case WindowsNameProblem::None:
            return {};
        case WindowsNameProblem::DeviceName:
            return "its name is a device name on Windows (CON, PRN, AUX, NUL, COM1-COM9, "
                   "LPT1-LPT9, with any extension), so Windows players could not store it";
        case WindowsNameProblem::ForbiddenCharacter:
            return "its name holds one of < > : \" | ? *, which Windows refuses in names";
        case WindowsNameProblem::EndsWithDotOrBlank:
            return "its name ends with a dot or a blank, which Windows drops, so Windows players "
                   "would store it under another name";
    }
    return {};
}

bool isInside(const fs::path& inner, const fs::path& outer) {
    const auto innerText = inner.lexically_normal().generic_string();
    auto outerText = outer.lexically_normal().generic_string();
    if (!outerText.empty() && outerText.back() != '/') {
        outerText += '/';
    }
    return (innerText + "/").rfind(outerText, 0) == 0;
}

fs::path absoluteOf(const fs::path& path) {
    std::error_code error;
    auto result = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? fs::absolute(path) : result;
}

bool collectGameFiles(const fs::path& gameFolder, std::vector<GameFile>& files,
                      std::string& message) {
    std::error_code error;
    fs::recursive_directory_iterator walk(gameFolder, fs::directory_options::none, error);
    if (error) {
        message = "cannot list the game folder " + describe(gameFolder) + ": " + error.message();
        return false;
    }
    for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (error) {
            break;
        }
        const fs::path& path = walk->path();
        const std::string relative = path.lexically_relative(gameFolder).generic_string();
        if (walk.depth() == 0 && leadsIntoPartialFolder(relative)) {
            message = "cannot publish the game folder " + describe(gameFolder) + ": it holds " +
                      describe(path) +
                      ", the unfinished downloads of a launcher or a sync; publish from a copy "
                      "of the game without it.";
            return false;
        }
        // A launcher or a sync that ran here left its lock: no game file.
        if (walk.depth() == 0 && leadsIntoFolderLock(relative)) {
            continue;
        }
        std::string problem = nameProblem(relative);
        if (problem.empty()) {
            problem = windowsProblem(path.filename().string());
        }
        if (!problem.empty()) {
            message = "cannot publish " + describe(path) + ": " + problem + ".";
            return false;
        }
        const auto status = walk->symlink_status(error);
        if (error) {
            break;
        }
        if (fs::is_symlink(status)) {
            message = "cannot publish " + describe(path) +
                      ": it is a symbolic link; put the file itself in the game folder.";
            return false;
        }
        if (fs::is_directory(status)) {
            continue;
        }
        if (!fs::is_regular_file(status)) {
            message = "cannot publish " + describe(path) + ": it is not a regular file.";
            return false;
        }
        const std::uint64_t size = walk->file_size(error);
        if (error) {
            break;
        }
        files.push_back({path, relative, listedPathOf(relative), size});
    }
    if (error) {
        message = "cannot list the game folder " + describe(gameFolder) + ": " + error.message();
        return false;
    }
    // A stable order, independent of how the file system lists folders.
    std::sort(files.begin(), files.end(),
              [](const GameFile& a, const GameFile& b) { return a.listed < b.listed; });
    return true;
}

// Puts the bytes of the file written beside its final name on the disk:
// renamed before that, a power cut could leave an empty file in place of a
// good one.
bool flushBeforeRename(const fs::path& temporary, std::string& error) {
    std::error_code failure;
    if (!flushFile(temporary, failure)) {
        error = "cannot put " + describe(temporary) + " on the disk: " + failure.message();
        fs::remove(temporary, failure);
        return false;
    }
    return true;
}

// Writes `content` beside `target`, on the disk, then renames it into place.
bool writeTextFile(const fs::path& target, std::string_view content, std::string& error) {
    fs::path temporary = target;
    temporary += temporarySuffix;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) {
            error = "cannot write " + describe(temporary);
            return false;
        }
    }
    if (!flushBeforeRename(temporary, error)) {
        return false;
    }
    std::error_code failure;
    fs::rename(temporary, target, failure);
    if (failure) {
        error = "cannot rename " + describe(temporary) + " to " + describe(target) + ": " +
                failure.message();
        return false;
    }
    return true;
}

// Copies `source` to `target` through a file beside it, on the disk before
// its rename, and returns the digests
// of what now stands at `target`.
bool copyFile(const fs::path& source, const fs::path& target, DigestSet set, FileDigests& digests,
              std::string& error) {
    std::error_code failure;
    fs::create_directories(target.parent_path(), failure);
    if (fs::is_directory(fs::symlink_status(target, failure))) {
        fs::remove_all(target, failure);
    }
    fs::path temporary = target;
    temporary += temporarySuffix;
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, failure);
    if (failure) {
        error = "cannot copy " + describe(source) + " to " + describe(temporary) + ": " +
                failure.message();
        fs::remove(temporary, failure);
        return false;
    }
    if (!flushBeforeRename(temporary, error)) {
        return false;
    }
    fs::rename(temporary, target, failure);
    if (failure) {
        error = "cannot rename " + describe(temporary) + " to " + describe(target) + ": " +
                failure.message();
        return false;
    }
    digests = fileDigestsOfPath(target, set);
    if (digests.md5.empty()) {
        error = "cannot read back " + describe(target);
        return false;
    }
    return true;
}

// Deletes what an earlier publish left below the files folder and this one
// does not publish, then the folders that end up empty. Each file is named
// in `result` by its path below `tree`.
void removeStaleFiles(const fs::path& filesFolder, const std::set<std::string>& keep,
                      const fs::path& tree, PublishResult& result) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(filesFolder, error))) {
        return;
    }
    std::vector<fs::path> stale;
    std::vector<fs::path> folders;
    for (fs::recursive_directory_iterator walk(filesFolder, fs::directory_options::none, error),
         end;
         !error && walk != end; walk.increment(error)) {
        const auto relative = walk->path().lexically_relative(filesFolder).generic_string();
        if (fs::is_directory(walk->symlink_status(error))) {
            folders.push_back(walk->path());
        } else if (keep.count(relative) == 0) {
            stale.push_back(walk->path());
        }
    }
    std::sort(stale.begin(), stale.end());
    for (const auto& path : stale) {
        const std::string named = path.lexically_relative(tree).generic_string();
        if (fs::remove(path, error)) {
            result.removedFiles.push_back(named);
        } else {
            result.filesNotRemoved.push_back(named + ": " + error.message());
        }
    }
    // Deepest first, so a chain of empty folders goes in one sweep.
    std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        return a.string().size() > b.string().size();
    });
    for (const auto& folder : folders) {
        if (fs::is_empty(folder, error)) {
            fs::remove(folder, error);
        }
    }
}

std::string joinedServers(const std::vector<std::string>& servers) {
    std::string joined;
    for (const auto& server : servers) {
        if (!joined.empty()) {
            joined += ';';
        }
        joined += server;
    }
    return joined;
}

}  // namespace

std::optional<std::string> normalizedServerAddress(std::string_view address, std::string& error) {
    std::string text(address);
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    const bool http = text.rfind("http://", 0) == 0 && text.size() > 7;
    const bool https = text.rfind("https://", 0) == 0 && text.size() > 8;
    if (!http && !https) {
        error = "the update server '" + std::string(address) +
                "' is not an http:// or https:// address";
        return std::nullopt;
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f || c == ';' || c == '#') {
            error = "the update server '" + std::string(address) +
                    "' holds a blank, a control character, ';' or '#', which the patch info "
                    "file cannot carry";
            return std::nullopt;
        }
    }
    return text;
}

std::optional<std::string> linksFileRefusal(const fs::path& file, std::string_view text) {
    const auto problem = linksFileProblem(withCrLfLineEnds(text));
    if (!problem) {
        return std::nullopt;
    }
    return "the links file " + describe(file) + " is not one the launcher reads as meant: line " +
           std::to_string(problem->lineNumber) + ", '" + problem->line + "': " + problem->reason +
           ".";
}

std::string withCrLfLineEnds(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16 + 2);
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        std::string_view line = text.substr(start, last ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        result.append(line);
        result.append("\r\n");
        if (last) {
            break;
        }
        start = end + 1;
    }
    return result;
}

namespace {

// A request checked and resolved: where everything goes.
struct PublishPlan {
    fs::path gameFolder;        // absolute
    fs::path remoteRoot;        // the tree's game root
    fs::path filesFolder;       // below it: the game files and the launcher
    std::string updateServers;  // normalized, joined with ';'
    std::optional<std::string> linksText;
    std::optional<ReleaseSigning> signing;

    DigestSet digestSet() const { return signing ? DigestSet::Md5AndSha256 : DigestSet::Md5; }
};

// What the copy leaves for the index files.
struct CopiedFiles {
    std::string checksumList;
    std::string launcherDigest;
    std::string launcherSha256;      // of a signed tree
    std::uint64_t launcherSize = 0;  // 0 when it could not be read back
    std::uint64_t byteCount = 0;     // of the game files
};

std::optional<PublishPlan> checkRequest(const PublishRequest& request, std::string& error) {
    std::error_code failure;
    if (!fs::is_directory(request.gameFolder, failure)) {
        error = "the game folder " + describe(request.gameFolder) +
                " does not exist or is not a folder.";
        return std::nullopt;
    }
    if (!fs::is_regular_file(request.launcherFile, failure)) {
        error =
            "the launcher " + describe(request.launcherFile) + " does not exist or is not a file.";
        return std::nullopt;
    }
    if (request.outputTree.empty()) {
        error = "no output tree given.";
        return std::nullopt;
    }
    if (request.updateServers.empty()) {
        error = "no update server given.";
        return std::nullopt;
    }
    std::vector<std::string> servers;
    for (const auto& server : request.updateServers) {
        auto normalized = normalizedServerAddress(server, error);
        if (!normalized) {
            return std::nullopt;
        }
        servers.push_back(*normalized);
    }
    PublishPlan plan;
    plan.updateServers = joinedServers(servers);
    if (request.linksFile) {
        plan.linksText.emplace();
        if (!readWholeFile(*request.linksFile, *plan.linksText)) {
            error = "cannot read the links file " + describe(*request.linksFile) + ".";
            return std::nullopt;
        }
        if (auto refusal = linksFileRefusal(*request.linksFile, *plan.linksText)) {
            error = std::move(*refusal);
            return std::nullopt;
        }
    }

    plan.gameFolder = absoluteOf(request.gameFolder);
    plan.remoteRoot = absoluteOf(request.outputTree) / std::string(UpdateTree::gameRoot).substr(1);
    plan.filesFolder = plan.remoteRoot / std::string(UpdateTree::remoteFilesFolder).substr(1);
    // Publishing into the game folder would list the tree's own files, and
    // the removal of stale files could reach into the game folder.
    if (isInside(plan.remoteRoot, plan.gameFolder) || isInside(plan.gameFolder, plan.remoteRoot)) {
        error = "the output tree " + describe(request.outputTree) + " and the game folder " +
                describe(request.gameFolder) + " overlap; choose folders apart.";
        return std::nullopt;
    }
    if (request.signing) {
        plan.signing = prepareReleaseSigning(*request.signing, plan.remoteRoot, error);
        if (!plan.signing) {
            return std::nullopt;
        }
    }
    return plan;
}

// The game files to publish, in list order.
bool collectFiles(const PublishRequest& request, const PublishPlan& plan,
                  std::vector<GameFile>& files, std::string& error) {
    if (!collectGameFiles(plan.gameFolder, files, error)) {
        return false;
    }
    // A launcher in the game folder is served from the same remote name as
    // the published launcher, so the two must be the same file.
    const auto installedLauncher = std::find_if(
        files.begin(), files.end(),
        [](const GameFile& file) { return file.relative == LauncherSettings::launcherFileName; });
    if (installedLauncher != files.end() &&
        fileDigestOfPath(installedLauncher->source) != fileDigestOfPath(request.launcherFile)) {
        error = describe(installedLauncher->source) + " differs from the launcher " +
                describe(request.launcherFile) +
                "; both would be served as Launcher.exe. Put the same file in both places, or "
                "remove it from the game folder.";
        return false;
    }
    if (files.empty()) {
        error = "the game folder " + describe(request.gameFolder) +
                " holds no file to publish; the launcher would read an empty checksum list "
                "as corrupted.";
        return false;
    }
    return true;
}

// Makes the files folder hold exactly the game files and the launcher, and
// lists what now stands there.
bool copyAndDigest(const PublishRequest& request, const PublishPlan& plan,
                   const std::vector<GameFile>& files,
                   const std::function<void(const PublishProgress&)>& onProgress,
                   CopiedFiles& copied, PublishResult& result) {
    std::string& error = result.error;
    std::error_code failure;
    fs::create_directories(plan.filesFolder, failure);
    if (failure) {
        error = "cannot create " + describe(plan.filesFolder) + ": " + failure.message();
        return false;
    }
    std::set<std::string> keep;
    for (const auto& file : files) {
        keep.insert(file.relative);
    }
    keep.insert(std::string(LauncherSettings::launcherFileName));
    removeStaleFiles(plan.filesFolder, keep, absoluteOf(request.outputTree), result);

    PublishProgress progress;
    progress.fileCount = files.size();
    for (const auto& file : files) {
        progress.bytesTotal += file.size;
    }
    for (const auto& file : files) {
        ++progress.fileNumber;
        progress.currentFile = file.listed;
        if (onProgress) {
            onProgress(progress);
        }
        FileDigests digests;
        if (!copyFile(file.source, plan.filesFolder / file.relative, plan.digestSet(), digests,
                      error)) {
            return false;
        }
        // The copy is what gets served; list its size, not the source's of a moment ago.
        const auto copiedSize = fs::file_size(plan.filesFolder / file.relative, failure);
        if (failure || copiedSize != file.size) {
            error = describe(file.source) + " changed while it was published; publish again.";
            return false;
        }
        ChecksumEntry entry;
        entry.path = file.listed;
        entry.size = file.size;
        entry.digest = digests.md5;
        entry.sha256 = digests.sha256;
        copied.checksumList += checksumListLine(entry);
        progress.bytesDone += file.size;
        if (onProgress) {
            onProgress(progress);
        }
    }
    copied.byteCount = progress.bytesTotal;

    const fs::path launcher = plan.filesFolder / std::string(LauncherSettings::launcherFileName);
    FileDigests launcherDigests;
    if (!copyFile(request.launcherFile, launcher, plan.digestSet(), launcherDigests, error)) {
        return false;
    }
    copied.launcherDigest = launcherDigests.md5;
    copied.launcherSha256 = launcherDigests.sha256;
    const auto launcherSize = fs::file_size(launcher, failure);
    copied.launcherSize = failure ? 0 : launcherSize;
    return true;
}

// The release keys and the signature line of a signed tree in `info`, and
// latest.txt.sig beside the patch info file. The links file is the one the
// tree serves, written now or left by an earlier publish.
bool signRelease(const PublishPlan& plan, const CopiedFiles& copied, PatchInfo& info,
                 std::string& error) {
    std::optional<std::string> linksFile;
    std::string served;
    if (readWholeFile(plan.remoteRoot / std::string(UpdateTree::linksFile).substr(1), served)) {
        linksFile = std::move(served);
    }
    addReleaseKeys(*plan.signing, info, copied.launcherSha256, copied.checksumList, linksFile);
    const std::string signature = signPatchInfo(*plan.signing, info);
    if (signature.empty()) {
        error = "OpenSSL could not sign the patch info file";
        return false;
    }
    return writeTextFile(
        plan.remoteRoot / std::string(UpdateTree::patchInfoSignatureFile).substr(1), signature,
        error);
}

// The entries of every folder of the tree, in one wait.
bool flushTreeFolders(const fs::path& remoteRoot, std::string& error) {
    std::vector<fs::path> folders{remoteRoot};
    std::error_code failure;
    for (fs::recursive_directory_iterator it(remoteRoot, failure), end; !failure && it != end;
         it.increment(failure)) {
        if (it->is_directory(failure) && !it->is_symlink(failure)) {
            folders.push_back(it->path());
        }
    }
    if (failure || !flushTogether(folders, failure)) {
        error = "cannot put the folders of " + describe(remoteRoot) +
                " on the disk: " + failure.message();
        return false;
    }
    return true;
}

// The checksum list, the links file and the patch info file, once every file
// they name is in place. The patch info file goes last: a launcher that
// reads it finds everything it names already there.
bool writeIndexFiles(const PublishPlan& plan, const CopiedFiles& copied, std::string& error) {
    if (!writeTextFile(plan.remoteRoot / std::string(UpdateTree::checksumsFile).substr(1),
                       copied.checksumList, error)) {
        return false;
    }
    if (plan.linksText &&
        !writeTextFile(plan.remoteRoot / std::string(UpdateTree::linksFile).substr(1),
                       withCrLfLineEnds(*plan.linksText), error)) {
        return false;
    }
    PatchInfo info;
    info.launcherDigest = copied.launcherDigest;
    info.updateServers = plan.updateServers;
    info.launcherSize = copied.launcherSize;
    if (plan.signing && !signRelease(plan, copied, info, error)) {
        return false;
    }
    // Every file the patch info names is on the disk; the folders' entries
    // too before it is written, so that no power cut leaves it naming a file
    // that is gone. The patch info itself counts once its folder is flushed.
    const fs::path patchInfo = plan.remoteRoot / std::string(UpdateTree::patchInfoFile).substr(1);
    return flushTreeFolders(plan.remoteRoot, error) &&
           writeTextFile(patchInfo, patchInfoText(info), error) &&
           flushTreeFolders(plan.remoteRoot, error);
}

}  // namespace

PublishResult publishTree(const PublishRequest& request,
                          const std::function<void(const PublishProgress&)>& onProgress) {
    PublishResult result;
    const std::optional<PublishPlan> plan = checkRequest(request, result.error);
    if (!plan) {
        return result;
    }
    std::vector<GameFile> files;
    if (!collectFiles(request, *plan, files, result.error)) {
        return result;
    }
    CopiedFiles copied;
    if (!copyAndDigest(request, *plan, files, onProgress, copied, result) ||
        !writeBlockMaps(plan->remoteRoot, plan->filesFolder, copied.checksumList,
                        request.blockMapThreshold, result.error) ||
        !writeIndexFiles(*plan, copied, result.error)) {
        return result;
    }
    result.ok = true;
    result.release = plan->signing ? plan->signing->release : 0;
    result.fileCount = files.size();
    result.byteCount = copied.byteCount;
    return result;
}

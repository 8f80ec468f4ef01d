/*
 * Fetches a built-in server's patch info file and reads the launcher digest and update server list
 * from its top-level keys, setting the Patcher's status, message, expected size and current file
 * along the way. A failed fetch or a parse error yields none, so the caller can go on to the next
 * server.
 */
#include "patcher/patch_info.hpp"

#include <sstream>
#include <stdexcept>

#include "config/config_document.hpp"
#include "net/http_session.hpp"
#include "patcher/patcher.hpp"
#include "patcher/update_tree.hpp"
#include "settings/launcher_settings.hpp"
#include "util/text.hpp"

std::optional<PatchInfo> readPatchInfo(Patcher& patcher, HttpSession& session,
                                       const std::string& serverRoot) {
    // Status and message are set before the fetch, so the window shows the check while the request
    // is under way.
    patcher.status.store(UpdateStatus::CheckingForUpdates);
    patcher.statusMessage.set(std::string(checkingForUpdatesMessage));

    std::string body;
    if (!session.downloadToString(serverRoot + std::string(UpdateTree::patchInfoFile), body,
                                  patcher.environment.transfer)) {
        return std::nullopt;
    }
    std::istringstream stream(std::move(body));
    ConfigDocument document(stream);
    try {
        document.parse();
    } catch (const std::runtime_error&) {
        // A file that does not parse counts as a server that did not answer.
        return std::nullopt;
    }
    PatchInfo info;
    info.launcherDigest = document.root.value("launcher_md5");
    info.updateServers = document.root.value("update_servers");
    // Size and file are set only after parsing succeeds, so a failing server leaves both as they
    // were.
    patcher.fileBytesTotal.store(toSizeOrZero(document.root.value("launcher_size")));
    patcher.currentFile.set(std::string(LauncherSettings::launcherFileName));
    return info;
}

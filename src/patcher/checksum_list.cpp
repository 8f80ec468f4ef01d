/*
 * Fetches the server's checksum list as text and turns it into entries, one per line of
 * tab-separated path, size and digest; checksumListLine writes an entry back in that same form. A
 * failed download gives "", which parses to no entries.
 */
#include "patcher/checksum_list.hpp"

#include "net/http_session.hpp"
#include "patcher/patcher.hpp"
#include "patcher/update_tree.hpp"
#include "util/text.hpp"

std::string fetchChecksumList(Patcher& patcher, HttpSession& session,
                              const std::string& serverRoot) {
    // The status and message are set before the download starts, so the display names this phase
    // while it waits.
    patcher.status.store(UpdateStatus::DownloadingChecksums);
    patcher.statusMessage.set(std::string(downloadingChecksumsMessage));
    std::string body;
    if (!session.downloadToString(serverRoot + std::string(UpdateTree::checksumsFile), body,
                                  patcher.environment.transfer)) {
        return {};
    }
    return body;
}

std::vector<ChecksumEntry> parseChecksumList(std::string_view text) {
    std::vector<ChecksumEntry> entries;
    while (!text.empty()) {
        const std::size_t lineEnd = text.find('\n');
        const std::string_view line = text.substr(0, lineEnd);
        // A last line without a newline is still read: npos empties the text, and the loop ends
        // after it.
        text = lineEnd == std::string_view::npos ? std::string_view{} : text.substr(lineEnd + 1);

        // Pieces past the third are not used.
        const std::vector<std::string> pieces = splitNonEmpty(line, '\t');
        // A blank line (or a lone carriage return) names no file.
        if (pieces.size() < 3) {
            continue;
        }
        ChecksumEntry entry;
        entry.path = pieces[0];
        entry.size = toSizeOrZero(pieces[1]);
        // Only the 32 digits count: a CR LF list leaves a carriage return after them.
        entry.digest = pieces[2].substr(0, 32);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<ChecksumEntry> parseChecksumList(Patcher& patcher, std::string_view text) {
    // The phase's byte count starts again from 0 before parsing.
    patcher.phaseBytes.store(0);
    return parseChecksumList(text);
}

std::string checksumListLine(const ChecksumEntry& entry) {
    // Read back by parseChecksumList, this gives the same path and size.
    return entry.path + '\t' + std::to_string(entry.size) + '\t' + entry.digest + '\n';
}

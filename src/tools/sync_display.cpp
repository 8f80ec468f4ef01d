#include "tools/sync_display.hpp"

#include <algorithm>
#include <vector>

namespace {

constexpr std::size_t barWidth = 16;

std::string bar(std::uint64_t done, std::uint64_t total) {
    const std::uint64_t filled =
        total == 0 ? barWidth : std::min<std::uint64_t>(done, total) * barWidth / total;
    // A character, not "[": GCC 12 warns falsely (-Wrestrict) of a literal
    // before a temporary string in Release builds.
    return '[' + std::string(filled, '#') + std::string(barWidth - filled, '-') + "]";
}

std::string percent(std::uint64_t done, std::uint64_t total) {
    const std::uint64_t value =
        total == 0 ? 100 : std::min<std::uint64_t>(done, total) * 100 / total;
    return std::to_string(value) + "%";
}

}  // namespace

std::string progressText(const RunProgress& progress, std::size_t maxWidth) {
    // In the order they matter; the last ones give way on a narrow terminal.
    std::vector<std::string> fields = {captionWithSpeed(progress),
                                       bar(progress.fileDone, progress.fileTotal) + " " +
                                           percent(progress.fileDone, progress.fileTotal)};
    if (progress.countsFiles) {
        fields.push_back("| " + fileCountText(progress));
    }
    if (progress.phase) {
        fields.push_back("| " + phaseText(*progress.phase));
    } else {
        fields.push_back("| " + byteText(std::min(progress.fileDone, progress.fileTotal)) + " of " +
                         byteText(progress.fileTotal));
    }
    std::string line = fields.front();
    for (std::size_t index = 1; index < fields.size(); ++index) {
        if (line.size() + 1 + fields[index].size() > maxWidth) {
            break;
        }
        line += " " + fields[index];
    }
    return line;
}

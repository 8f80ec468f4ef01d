#include "tools/sync_display.hpp"

#include <cstdio>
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

std::string byteText(std::uint64_t bytes) {
    char text[32];
    if (bytes >= (1u << 30)) {
        std::snprintf(text, sizeof text, "%.2f GiB", static_cast<double>(bytes) / (1u << 30));
    } else if (bytes >= (1u << 20)) {
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1u << 20));
    } else if (bytes >= (1u << 10)) {
        std::snprintf(text, sizeof text, "%.0f KiB", static_cast<double>(bytes) / (1u << 10));
    } else {
        std::snprintf(text, sizeof text, "%u B", static_cast<unsigned>(bytes));
    }
    return text;
}

std::optional<std::string> progressText(const PatcherSnapshot& snapshot,
                                        std::optional<double> speed, std::size_t maxWidth) {
    if (!snapshot.statusMessage.empty()) {
        return std::nullopt;
    }
    std::string label = progressCaption(snapshot.status, snapshot.currentFile);
    if (label.empty()) {
        return std::nullopt;
    }
    if (speed && snapshot.status != UpdateStatus::CheckingFiles) {
        char text[48];
        std::snprintf(text, sizeof text, " (%.2f MB/s)", *speed);
        label += text;
    }
    // In the order they matter; the last ones give way on a narrow terminal.
    std::vector<std::string> fields = {
        label, bar(snapshot.fileBytesDone, snapshot.fileBytesTotal) + " " +
                   percent(snapshot.fileBytesDone, snapshot.fileBytesTotal)};
    if (snapshot.status != UpdateStatus::UpdatingLauncher) {
        fields.push_back("| File " + std::to_string(snapshot.filesDone) + " of " +
                         std::to_string(snapshot.filesTotal));
    }
    fields.push_back("| " + byteText(std::min(snapshot.fileBytesDone, snapshot.fileBytesTotal)) +
                     " of " + byteText(snapshot.fileBytesTotal));
    std::string line = fields.front();
    for (std::size_t index = 1; index < fields.size(); ++index) {
        if (line.size() + 1 + fields[index].size() > maxWidth) {
            break;
        }
        line += " " + fields[index];
    }
    return line;
}

void SpeedMeter::restart() {
    lastTime_.reset();
    lastBytes_ = 0;
    speed_.reset();
}

void SpeedMeter::sample(std::uint64_t bytes, std::chrono::steady_clock::time_point now) {
    if (!lastTime_ || bytes < lastBytes_) {
        lastTime_ = now;
        lastBytes_ = bytes;
        return;
    }
    const auto elapsed = std::chrono::duration<double>(now - *lastTime_);
    if (elapsed < window_) {
        return;
    }
    speed_ = static_cast<double>(bytes - lastBytes_) / elapsed.count() / 1'048'576.0;
    lastTime_ = now;
    lastBytes_ = bytes;
}

#pragma once
// What the window and `kestrel sync` show of a run's progress, computed from
// the Patcher's counters one snapshot at a time: the file named with its own
// speed and share, the files counted, and in the download phase its bytes
// done and total, its speed and the time left. Reads no clock (the caller
// passes the time) and draws nothing.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "patcher/patcher_snapshot.hpp"

// Bytes per second over sampling windows of at least `window`: a counter
// that restarts lower starts a new measurement.
class SpeedMeter {
public:
    explicit SpeedMeter(std::chrono::milliseconds window = std::chrono::milliseconds(500))
        : window_(window) {}
    void restart();
    void sample(std::uint64_t bytes, std::chrono::milliseconds now);
    // Once a window has passed.
    std::optional<double> bytesPerSecond() const { return speed_; }

private:
    std::chrono::milliseconds window_;
    std::optional<std::chrono::milliseconds> lastTime_;
    std::uint64_t lastBytes_ = 0;
    std::optional<double> speed_;
};

struct PhaseBytes {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::optional<double> bytesPerSecond;
    std::optional<std::uint64_t> secondsLeft;  // once the speed is known
};

struct RunProgress {
    UpdateStatus status = UpdateStatus::Starting;
    std::string caption;  // "Downloading: weapons_pack.pbo"
    std::uint64_t fileDone = 0;
    std::uint64_t fileTotal = 0;
    std::optional<double> fileBytesPerSecond;  // of the file named, while it stays named
    bool countsFiles = false;                  // not while the launcher is updated
    std::uint64_t filesDone = 0;
    std::uint64_t filesTotal = 0;
    std::optional<PhaseBytes> phase;  // the download phase only
};

struct ProgressStep {
    // The progress shown until now, counted to its end: set once when its
    // phase ends or gives way to a message.
    std::optional<RunProgress> closed;
    // What to show now; none while a message stands instead.
    std::optional<RunProgress> shown;
};

class RunProgressModel {
public:
    // `now`: any steady clock's reading.
    ProgressStep update(const PatcherSnapshot& snapshot, std::chrono::milliseconds now);

private:
    std::optional<RunProgress> last_;
    SpeedMeter phaseSpeed_{std::chrono::milliseconds(1000)};
    SpeedMeter fileSpeed_;
    std::string fileNamed_;
};

// "1.5 MiB", "812 KiB", "17 B".
std::string byteText(std::uint64_t bytes);
// " (1.50 MB/s)", in MB of 1,048,576 bytes as the window always showed.
std::string speedText(double bytesPerSecond);
// "45 s", "3 min 05 s", "2 h 07 min".
std::string durationText(std::uint64_t seconds);
// "12.0 MiB of 24.0 MiB (2.00 MB/s), 6 s left"; the speed and time once known.
std::string phaseText(const PhaseBytes& phase);
// "Downloading: weapons_pack.pbo (2.00 MB/s)".
std::string captionWithSpeed(const RunProgress& progress);
// "File 3 of 6".
std::string fileCountText(const RunProgress& progress);
// The window's lower bar: "File 3 of 6", and while downloading
// " | " and the phase's text.
std::string filesAndBytesText(const RunProgress& progress);

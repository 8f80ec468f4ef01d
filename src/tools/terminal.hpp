#pragma once
// Whether a standard stream is a terminal, and one line of progress that
// redraws itself there. Elsewhere (a pipe, a log file) progress becomes a
// plain line at most every few seconds, so logs stay readable.

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

enum class StandardStream { Input = 0, Output = 1, Error = 2 };

// Looks at what the stream is connected to; false when that cannot be told.
bool isTerminal(StandardStream stream);

// Columns of the terminal as the shell tells them ($COLUMNS), else 80.
std::size_t terminalColumns();

class ProgressLine {
public:
    ProgressLine(std::ostream& out, bool terminal,
                 std::chrono::milliseconds plainInterval = std::chrono::seconds(2))
        : out_(out), terminal_(terminal), plainInterval_(plainInterval) {}

    // Shows the text in place of the previous progress.
    void show(const std::string& text);
    // Ends the progress line so that ordinary output can follow; the last
    // text stays visible.
    void finish();
    // Prints a line of its own, leaving the progress to be redrawn after it.
    void message(const std::string& text);

private:
    std::ostream& out_;
    bool terminal_;
    std::chrono::milliseconds plainInterval_;
    std::chrono::steady_clock::time_point lastPlain_{};
    std::string shown_;    // text on the terminal line now
    std::string pending_;  // newest text not yet printed as a plain line
    bool open_ = false;    // a terminal line that has no line feed yet
};

/*
 * Tells a terminal from anything else by the path that the descriptor's /proc link names, and
 * keeps one progress line. On a terminal each show returns to the start of the line with a
 * carriage return and overwrites it; elsewhere only the newest text is kept, and it is printed as
 * a plain line once plainInterval has passed. finish ends that line, or prints the text still
 * pending, before message or other output follows.
 */
#include "tools/terminal.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

bool isTerminal(StandardStream stream) {
    // What the descriptor points at; terminals live below /dev as tty or pts.
    std::error_code error;
    const auto target = std::filesystem::read_symlink(
        "/proc/self/fd/" + std::to_string(static_cast<int>(stream)), error);
    if (error) {
        return false;
    }
    const std::string name = target.string();
    return name.rfind("/dev/pts/", 0) == 0 || name.rfind("/dev/tty", 0) == 0 ||
           name == "/dev/console";
}

std::size_t terminalColumns() {
    const char* columns = std::getenv("COLUMNS");
    // COLUMNS=132 gives 132; unset, non-numeric or 10 gives 80.
    const long value = columns != nullptr ? std::strtol(columns, nullptr, 10) : 0;
    return value >= 20 && value <= 1000 ? static_cast<std::size_t>(value) : 80;
}

void ProgressLine::show(const std::string& text) {
    if (terminal_) {
        if (text == shown_ && open_) {
            return;
        }
        std::string line = "\r" + text;
        // Going from "Fetching 12%" to "Done", eight spaces cover the old tail.
        if (text.size() < shown_.size()) {
            line.append(shown_.size() - text.size(), ' ');
        }
        out_ << line << std::flush;
        shown_ = text;
        open_ = true;
        return;
    }
    pending_ = text;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPlain_ >= plainInterval_) {
        out_ << text << '\n' << std::flush;
        lastPlain_ = now;
        pending_.clear();
    }
}

void ProgressLine::finish() {
    if (terminal_) {
        if (open_) {
            out_ << '\n' << std::flush;
        }
        open_ = false;
        shown_.clear();
        return;
    }
    if (!pending_.empty()) {
        out_ << pending_ << '\n' << std::flush;
        pending_.clear();
    }
    lastPlain_ = {};
}

void ProgressLine::message(const std::string& text) {
    finish();
    out_ << text << '\n' << std::flush;
}

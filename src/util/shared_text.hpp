#pragma once
// A text that one thread writes while another reads it. Readers always get a
// whole copy taken under the lock, never a reference into the live value.

#include <mutex>
#include <string>
#include <utility>

class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::string initial) : value_(std::move(initial)) {}
    SharedText(const SharedText&) = delete;
    SharedText& operator=(const SharedText&) = delete;

    std::string get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(std::string value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

    void append(std::string_view more) {
        std::lock_guard lock(mutex_);
        value_.append(more);
    }

private:
    mutable std::mutex mutex_;
    std::string value_;
};

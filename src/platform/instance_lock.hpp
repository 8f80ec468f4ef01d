#pragma once
// Keeps the launcher to one running instance per user: an exclusive flock on
// a lock file named after the instance, in $XDG_RUNTIME_DIR or else the
// temporary folder. The kernel releases it when the process ends, however it
// ends, so a crashed launcher never blocks the next one. The lock file itself
// is left in place; its contents mean nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class InstanceLock {
public:
    // The lock, or none when another process holds it or the lock file cannot
    // be opened (failureText() then says why).
    static std::optional<InstanceLock> acquire(std::string_view name);
    static std::optional<InstanceLock> acquireIn(const std::filesystem::path& folder,
                                                 std::string_view name);

    // Why the last acquire on this thread failed, e.g. "held by another
    // process" or the system's text for the open error.
    static std::string failureText();

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    const std::filesystem::path& path() const { return path_; }

private:
    InstanceLock(int descriptor, std::filesystem::path path);
    int descriptor_ = -1;
    std::filesystem::path path_;
};

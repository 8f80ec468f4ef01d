#pragma once
// Keeps the launcher to one running instance per user: a lock named after
// the instance, which the system releases when the process ends, however it
// ends, so a crashed launcher never blocks the next one. A program the
// launcher starts does not inherit it. Holding the lock is all it means.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Why a lock was not acquired. Only HeldByAnotherProcess means that
// another launcher runs; Unavailable is a lock that could not be taken at
// all (failureText() says why), which must not keep the player out.
enum class InstanceLockFailure {
    HeldByAnotherProcess,
    Unavailable,
};

class InstanceLock {
public:
    // The lock, or none (lastFailure() then says why).
    static std::optional<InstanceLock> acquire(std::string_view name);
    // The same, kept apart from the locks of other folders (tests use it).
    static std::optional<InstanceLock> acquireIn(const std::filesystem::path& folder,
                                                 std::string_view name);

    // Why the last acquire on this thread failed, and the same as a sentence
    // for a person, with the system's reason.
    static InstanceLockFailure lastFailure();
    static std::string failureText();

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    const std::filesystem::path& path() const { return path_; }

private:
    struct SystemLock;  // what the system holds for us; each backend defines it
    // Kept per thread for lastFailure() and failureText().
    static void recordFailure(InstanceLockFailure reason, std::string text);
    InstanceLock(std::unique_ptr<SystemLock> lock, std::filesystem::path path);
    std::unique_ptr<SystemLock> lock_;
    std::filesystem::path path_;
};

#include <windows.h>

#include <memory>
#include <utility>

#include "platform/instance_lock.hpp"
#include "platform/windows_text.hpp"

namespace fs = std::filesystem;

// The lock is a named mutex: its name exists while any process holds a
// handle to it, and the system closes the handle when the process ends,
// however it ends. The lock file of other systems is not needed; the folder
// only keeps locks of different folders apart.
struct InstanceLock::SystemLock {
    HANDLE mutex = nullptr;

    ~SystemLock() {
        if (mutex != nullptr) {
            CloseHandle(mutex);
        }
    }
};

namespace {

std::string systemErrorText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result = length == 0 ? "error " + std::to_string(code)
                                     : utf8FromWide(std::wstring_view(text, length));
    LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) {
        result.pop_back();
    }
    return result;
}

}  // namespace

std::optional<InstanceLock> InstanceLock::acquire(std::string_view name) {
    std::optional<std::wstring> mutexName = wideFromUtf8(name);
    if (!mutexName || mutexName->empty() || mutexName->find(L'\\') != std::wstring::npos) {
        recordFailure(InstanceLockFailure::Unavailable, "invalid instance name");
        return std::nullopt;
    }
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName->c_str());
    const DWORD error = GetLastError();
    if (mutex == nullptr) {
        if (error == ERROR_ACCESS_DENIED) {
            recordFailure(InstanceLockFailure::HeldByAnotherProcess, "held by another process");
        } else {
            recordFailure(InstanceLockFailure::Unavailable,
                          "cannot create the mutex: " + systemErrorText(error));
        }
        return std::nullopt;
    }
    auto lock = std::make_unique<SystemLock>();
    lock->mutex = mutex;
    if (error == ERROR_ALREADY_EXISTS) {
        recordFailure(InstanceLockFailure::HeldByAnotherProcess, "held by another process");
        return std::nullopt;
    }
    return InstanceLock(std::move(lock), fs::path(*mutexName));
}

std::optional<InstanceLock> InstanceLock::acquireIn(const fs::path& folder, std::string_view name) {
    // Mutex names may not hold a backslash: the folder goes in with '/'.
    std::error_code error;
    std::wstring folderText = fs::absolute(folder, error).native();
    for (wchar_t& c : folderText) {
        if (c == L'\\') {
            c = L'/';
        }
    }
    std::optional<InstanceLock> lock = acquire(utf8FromWide(folderText) + "|" + std::string(name));
    if (lock) {
        lock->path_ = folder / std::string(name);
    }
    return lock;
}

InstanceLock::InstanceLock(std::unique_ptr<SystemLock> lock, fs::path path)
    : lock_(std::move(lock)), path_(std::move(path)) {}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept = default;
InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept = default;
InstanceLock::~InstanceLock() = default;

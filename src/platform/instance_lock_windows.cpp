#include <windows.h>

#include <utility>

#include "platform/instance_lock.hpp"
#include "platform/windows_text.hpp"

namespace fs = std::filesystem;

// The lock is a named mutex: its name exists while any process holds a
// handle to it, and the system closes the handle when the process ends,
// however it ends. The lock file of other systems is not needed; the folder
// only keeps locks of different folders apart.

namespace {

thread_local std::string lastFailure;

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
        lastFailure = "invalid instance name";
        return std::nullopt;
    }
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName->c_str());
    const DWORD error = GetLastError();
    if (mutex == nullptr) {
        lastFailure = error == ERROR_ACCESS_DENIED
                          ? "held by another process"
                          : "cannot create the mutex: " + systemErrorText(error);
        return std::nullopt;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        lastFailure = "held by another process";
        return std::nullopt;
    }
    // Kernel handles fit in 32 bits; the system documents the round trip.
    return InstanceLock(HandleToLong(mutex), fs::path(*mutexName));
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

std::string InstanceLock::failureText() {
    return lastFailure;
}

InstanceLock::InstanceLock(int descriptor, fs::path path)
    : descriptor_(descriptor), path_(std::move(path)) {}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (descriptor_ != -1) {
            CloseHandle(LongToHandle(descriptor_));
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    // Closing the only handle of this process lets the name go.
    if (descriptor_ != -1) {
        CloseHandle(LongToHandle(descriptor_));
    }
}

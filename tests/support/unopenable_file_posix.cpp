#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "support/unopenable_file.hpp"

namespace {

// Root opens a file whatever its permission bits. Capabilities belong to each
// thread: the thread that makes an unopenable file gives up that power from
// its effective set while it holds one, and the threads it starts meanwhile
// (the run under test) start without it. The permitted set keeps it, so it
// comes back when the last file goes.
struct Capabilities {
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

bool readCapabilities(Capabilities& capabilities) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, capabilities.data) == 0;
}

void writeCapabilities(const Capabilities& capabilities) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    ::syscall(SYS_capset, &header, capabilities.data);
}

thread_local int heldFiles = 0;
thread_local Capabilities before;

void giveUpOverridingPermissions() {
    if (heldFiles++ > 0 || !readCapabilities(before)) {
        return;
    }
    Capabilities lowered = before;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        lowered.data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
    }
    writeCapabilities(lowered);
}

void takeBackOverridingPermissions() {
    if (heldFiles > 0 && --heldFiles == 0) {
        writeCapabilities(before);
    }
}

}  // namespace

UnopenableFile::UnopenableFile(const std::filesystem::path& path) : path_(path) {
    std::filesystem::create_directories(path.parent_path());
    if (!std::ofstream(path, std::ios::binary)) {
        throw std::runtime_error("cannot make a file at " + path.string());
    }
    std::filesystem::permissions(path, std::filesystem::perms::none);
    giveUpOverridingPermissions();
    handle_ = 0;
}

void UnopenableFile::close() {
    if (handle_ >= 0) {
        handle_ = -1;
        takeBackOverridingPermissions();
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
}

#pragma once
// A run's hold on its game folder: the lock that every program updating the
// folder (the launcher, `kestrel sync`) takes before it reads or writes
// anything there, kept until the run ends. While another program holds it
// the run says so in statusMessage and looks again every folderLockPoll,
// unless the environment says not to wait; it stops waiting as soon as the
// window restarts the run or closes. A lock that cannot be taken at all (a
// folder this user cannot write in) lets the run go on as before, the cause
// told to the observer: such a folder cannot be changed by this run either.

#include <memory>

#include "platform/folder_lock.hpp"

struct Patcher;

struct FolderHold {
    // False: the run ends now (it gave up, with its status set, or it is
    // being restarted or closed).
    bool runGoesOn = false;
    std::unique_ptr<FolderLock> lock;  // none when it could not be taken
};

FolderHold holdGameFolder(Patcher& patcher);

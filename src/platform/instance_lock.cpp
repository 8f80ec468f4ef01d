#include "platform/instance_lock.hpp"

#include <utility>

// What both backends keep of the last failure: each thread its own.
namespace {

thread_local InstanceLockFailure lastFailureReason = InstanceLockFailure::Unavailable;
thread_local std::string lastFailureText;

}  // namespace

void InstanceLock::recordFailure(InstanceLockFailure reason, std::string text) {
    lastFailureReason = reason;
    lastFailureText = std::move(text);
}

InstanceLockFailure InstanceLock::lastFailure() {
    return lastFailureReason;
}

std::string InstanceLock::failureText() {
    return lastFailureText;
}

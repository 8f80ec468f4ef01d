#pragma once
// Whether an update server's address, given on a command line, is one that
// libcurl can fetch from: checked before any network work, so that a typo or
// an IPv6 host without brackets is bad usage rather than a failed run.

#include <optional>
#include <string>
#include <string_view>

// None for a well-formed http:// or https:// address with a host; otherwise
// a sentence for the user that names the address.
std::optional<std::string> malformedAddressReason(std::string_view address);

#pragma once
// The failures an admin meets when a patch info server is wrong, each with
// the cause the launcher must name: a server that refuses, a wrong path, an
// unknown host, one that never answers (within the 300 ms first-byte limit
// the tests set).

#include <chrono>
#include <string>
#include <vector>

#include "support/test_http_server.hpp"

struct FailureCase {
    const char* name;
    std::string patchServer;
    std::string cause;
};

inline constexpr std::chrono::milliseconds failureCaseFirstByteLimit{300};

// `base` is an address of `server`, whose "/slow" patch info is made to stall.
inline std::vector<FailureCase> patchServerFailureCases(TestHttpServer& server,
                                                        const std::string& base) {
    using namespace std::chrono_literals;
    server.setFault("/slow/dayz/latest.txt", Fault::stalling(5s));
    std::string refused;
    {
        TestHttpServer stopped;
        refused = stopped.base();
    }
    return {
        {"refused", refused, "connection refused"},
        {"wrong path", base + "/wrong", "HTTP 404 Not Found"},
        {"unknown host", "http://no-such-host.invalid", "host not found"},
        {"timed out", base + "/slow", "timed out: no answer within 300 ms"},
    };
}

#pragma once
// A property every fuzz input must keep. A broken one is named on standard
// error, then the run stops so that libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

inline void fuzzRequire(bool condition, const char* property) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", property);
        std::abort();
    }
}

#define REQUIRE(condition) fuzzRequire((condition), #condition)

/*
 * Picks how many threads to use and runs one work function on helper threads plus the caller,
 * joining every helper before returning.
 */
#include "patcher/check/run_on_threads.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

std::size_t checkThreadCount(std::size_t configured, std::size_t work) {
    std::size_t count = configured;
    if (count == 0) {
        // hardware_concurrency may report 0, hence the floor of 1; with 8 cores and 0 configured,
        // min(8, 4) gives 4, then 2 work items cut it to 2.
        count = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()),
                                      maxCheckThreads);
    }
    return std::max<std::size_t>(1, std::min(count, work));
}

void runOnThreads(std::size_t threads, const std::function<void()>& work) {
    std::vector<std::thread> helpers;
    for (std::size_t count = 1; count < threads; ++count) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads take the same items
        }
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

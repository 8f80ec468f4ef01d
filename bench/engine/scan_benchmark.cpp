// The scan of the update engine (removeUnlistedFiles) over a game folder of
// `files` files against a checksum list naming every one of them, next to a
// plain walk of the same folder that only lists it (the reference).
//
// Usage: bench_engine_scan FOLDER [FILES]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "patcher/check/local_check.hpp"
#include "patcher/patcher.hpp"

namespace fs = std::filesystem;

namespace {

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "Usage: bench_engine_scan FOLDER [FILES]\n";
        return 2;
    }
    const fs::path game = fs::path(argv[1]) / "DayZ";
    const std::size_t fileCount = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 50'000;

    std::vector<ChecksumEntry> entries;
    entries.reserve(fileCount);
    for (std::size_t index = 0; index < fileCount; ++index) {
        const std::string folder = "addons" + std::to_string(index % 50);
        const std::string name = "file" + std::to_string(index) + ".pbo";
        ChecksumEntry entry;
        entry.path = folder + "\\" + name;
        entry.size = 1;
        entries.push_back(entry);
        if (!fs::exists(game / folder / name)) {
            fs::create_directories(game / folder);
            std::ofstream(game / folder / name) << 'x';
        }
    }

    PatcherEnvironment environment;
    environment.gameFolder = game;
    Patcher patcher(std::move(environment));
    double bestScan = 1e9;
    double bestWalk = 1e9;
    std::size_t walked = 0;
    for (int round = 0; round < 3; ++round) {
        walked = 0;
        bestWalk = std::min(bestWalk, secondsOf([&] {
                                for (const auto& item : fs::recursive_directory_iterator(game)) {
                                    walked += item.is_regular_file() ? 1 : 0;
                                }
                            }));
        bestScan =
            std::min(bestScan, secondsOf([&] { removeUnlistedFiles(patcher, game, entries); }));
    }
    if (walked != fileCount) {
        std::cerr << "bench_engine_scan: the folder holds " << walked << " files, expected "
                  << fileCount << "\n";
        return 1;
    }
    std::printf("scan of %zu files against a %zu-entry list: %.3f s (goal < 1 s: %s)\n", fileCount,
                entries.size(), bestScan, bestScan < 1.0 ? "met" : "NOT met");
    std::printf("reference, a plain walk of the same folder: %.3f s; ratio %.2f\n", bestWalk,
                bestScan / bestWalk);
    // A missed goal is a figure to read, not a failure that stops the other benchmarks.
    return 0;
}

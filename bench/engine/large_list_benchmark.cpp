// A checksum list of very many small files, for bench/engine/large-list.
//
//   bench_large_list make FOLDER FILES   writes FOLDER/DayZ with FILES small
//       files (1,000 per folder), FOLDER/checksums.txt naming every one, and
//       FOLDER/md5sums.txt, the same list for `md5sum -c`.
//   bench_large_list check FOLDER        reads the list, scans the folder and
//       checks every file as a quick check of the engine does, and prints
//       the seconds of each step and the peak memory of the process.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "patcher/check/local_check.hpp"
#include "patcher/digest/file_digest.hpp"
#include "patcher/patcher.hpp"
#include "patcher/tree/checksum_list.hpp"
#include "util/file_system.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t filesPerFolder = 1000;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int make(const fs::path& folder, std::size_t files) {
    const fs::path game = folder / "DayZ";
    std::ofstream list(folder / "checksums.txt", std::ios::binary);
    std::ofstream sums(folder / "md5sums.txt", std::ios::binary);
    for (std::size_t index = 0; index < files; ++index) {
        const std::string folderName = "@mod" + std::to_string(index / filesPerFolder / 100) +
                                       "/addons" + std::to_string(index / filesPerFolder);
        const std::string name = "file" + std::to_string(index) + ".pbo";
        const std::string content = std::to_string(index);
        if (index % filesPerFolder == 0) {
            fs::create_directories(game / folderName);
        }
        std::ofstream(game / folderName / name, std::ios::binary) << content;
        RunningMd5 md5;
        md5.add(content.data(), content.size());
        const std::string digest = md5.hex();
        std::string listed = folderName + "\\" + name;
        std::replace(listed.begin(), listed.end(), '/', '\\');
        list << listed << '\t' << content.size() << '\t' << digest << "\r\n";
        sums << digest << "  DayZ/" << folderName << '/' << name << '\n';
    }
    return list && sums ? 0 : 1;
}

int check(const fs::path& folder) {
    // Held as the engine holds a downloaded list: one string, freed once parsed.
    std::string text;
    if (!readWholeFile(folder / "checksums.txt", text)) {
        std::cerr << "cannot read " << (folder / "checksums.txt") << '\n';
        return 1;
    }

    PatcherEnvironment environment;
    environment.gameFolder = folder / "DayZ";
    Patcher patcher(std::move(environment));

    auto start = std::chrono::steady_clock::now();
    std::vector<ChecksumEntry> entries = parseChecksumList(text);
    std::string().swap(text);
    const double parse = secondsSince(start);

    start = std::chrono::steady_clock::now();
    const FolderScan found = removeUnlistedFiles(patcher, folder / "DayZ", entries);
    const double scan = secondsSince(start);

    start = std::chrono::steady_clock::now();
    const CheckCounts counts = checkFiles(patcher, folder / "DayZ", entries, found);
    const double checked = secondsSince(start);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::cout << "entries " << entries.size() << " to-update " << counts.toUpdate << " not-checked "
              << counts.notChecked << "\nparse " << parse << " s\nscan " << scan << " s\ncheck "
              << checked << " s\npeak " << usage.ru_maxrss / 1024 << " MB\n";
    return counts.toUpdate == 0 && counts.notChecked == 0 && !entries.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 4) {
        return make(argv[2], std::strtoul(argv[3], nullptr, 10));
    }
    if (mode == "check" && argc == 3) {
        return check(argv[2]);
    }
    std::cerr << "Usage: bench_large_list make FOLDER FILES | check FOLDER\n";
    return 2;
}

// Writes a sample game folder for the engine benchmarks: about `megabytes`
// MiB in about `files` files, a sixty-fourth of them large (over the 5 MiB
// digest limit) and the rest small, spread over sub-folders. The content is
// pseudo-random and the same for the same arguments.
//
// Usage: bench_make_game_tree FOLDER MEGABYTES FILES

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

void writeFile(const std::filesystem::path& path, std::uint64_t size, Random& random) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<std::uint64_t> block(64 * 1024);
    while (size > 0) {
        for (auto& word : block) {
            word = random.next();
        }
        const std::uint64_t bytes =
            std::min<std::uint64_t>(size, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(bytes));
        size -= bytes;
    }
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "Usage: bench_make_game_tree FOLDER MEGABYTES FILES\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::uint64_t totalBytes = std::strtoull(argv[2], nullptr, 10) << 20;
    const std::uint64_t fileCount = std::max<std::uint64_t>(std::strtoull(argv[3], nullptr, 10), 2);
    const std::uint64_t largeCount = std::max<std::uint64_t>(fileCount / 64, 1);
    const std::uint64_t smallCount = fileCount - largeCount;
    // Half the bytes in the large files, half in the small ones.
    const std::uint64_t largeSize = std::max<std::uint64_t>(totalBytes / 2 / largeCount, 5u << 20);
    const std::uint64_t smallBytes =
        totalBytes > largeSize * largeCount ? totalBytes - largeSize * largeCount : 0;
    const std::uint64_t smallAverage = std::max<std::uint64_t>(smallBytes / smallCount, 1);

    Random random{0x9e3779b97f4a7c15ull};
    try {
        for (std::uint64_t index = 0; index < largeCount; ++index) {
            writeFile(folder / "addons" / ("archive" + std::to_string(index) + ".pbo"), largeSize,
                      random);
        }
        for (std::uint64_t index = 0; index < smallCount; ++index) {
            // Sizes from a tenth to nearly twice the average.
            const std::uint64_t size =
                smallAverage / 10 + random.next() % (smallAverage * 18 / 10 + 1);
            const auto name = "data" + std::to_string(index % 40) + "/part" +
                              std::to_string(index / 40 % 8) + "/file" + std::to_string(index) +
                              ".bin";
            writeFile(folder / name, size, random);
        }
    } catch (const std::exception& error) {
        std::cerr << "bench_make_game_tree: " << error.what() << '\n';
        return 1;
    }
    return 0;
}

#include "patcher/download/block_match.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <future>
#include <memory>
#include <system_error>

#include "patcher/digest/file_digest.hpp"
#include "platform/open_file.hpp"

namespace {

// Read from the old file at once; a few MB keeps the reads large and the
// memory small.
constexpr std::size_t readChunkBytes = 4u << 20;
// Blocks with one weak checksum looked at in one position of the roll.
constexpr std::size_t candidatesPerPosition = 64;
// Written and hashed at once: the blocks of a few runs.
constexpr std::size_t runBytes = 4u << 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string failure(const char* what, const std::filesystem::path& path) {
    return std::string(what) + " '" + path.string() + "': " + std::system_category().message(errno);
}

// The full-length blocks of a map by weak checksum, with a bit filter in
// front: nearly every position of the roll is turned away by one bit test.
// Blocks found already are passed over for good, and a position looks at a
// bounded number of the others: a file of many equal blocks (zeros) would
// otherwise make every position visit all of them.
class WeakIndex {
public:
    explicit WeakIndex(const BlockMap& map, std::uint64_t blocks) {
        entries_.reserve(blocks);
        for (std::uint64_t block = 0; block < blocks; ++block) {
            entries_.push_back({map.weak[block], static_cast<std::uint32_t>(block)});
        }
        std::sort(entries_.begin(), entries_.end(), [](const Entry& left, const Entry& right) {
            return left.weak != right.weak ? left.weak < right.weak : left.block < right.block;
        });
        next_.resize(entries_.size() + 1);
        for (std::size_t index = 0; index < next_.size(); ++index) {
            next_[index] = static_cast<std::uint32_t>(index);
        }
        filterBits_ = std::clamp<unsigned>(std::bit_width(blocks) + 4, 10, 24);
        filter_.assign((std::size_t{1} << filterBits_) / 64, 0);
        for (const Entry& entry : entries_) {
            const std::size_t bit = slot(entry.weak);
            filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
        }
    }

    bool mayHold(std::uint32_t weak) const {
        const std::size_t bit = slot(weak);
        return (filter_[bit / 64] >> (bit % 64)) & 1;
    }

    // Up to `limit` blocks whose weak checksum is `weak` and that `isFound`
    // does not report found.
    template <typename IsFound, typename Visit>
    void forEachOpen(std::uint32_t weak, std::size_t limit, IsFound isFound, Visit visit) {
        const auto first = std::lower_bound(
            entries_.begin(), entries_.end(), weak,
            [](const Entry& left, std::uint32_t value) { return left.weak < value; });
        auto index = open(static_cast<std::uint32_t>(first - entries_.begin()));
        for (std::size_t visited = 0;
             index < entries_.size() && entries_[index].weak == weak && visited < limit;
             index = open(index + 1)) {
            if (isFound(entries_[index].block)) {
                next_[index] = index + 1;  // for good
                continue;
            }
            visit(entries_[index].block);
            ++visited;
        }
    }

private:
    struct Entry {
        std::uint32_t weak;
        std::uint32_t block;
    };

    // The first entry from `index` on not passed over, shortening the path.
    std::uint32_t open(std::uint32_t index) {
        std::uint32_t root = index;
        while (next_[root] != root) {
            root = next_[root];
        }
        while (next_[index] != root) {
            const std::uint32_t following = next_[index];
            next_[index] = root;
            index = following;
        }
        return root;
    }

    std::size_t slot(std::uint32_t weak) const {
        return (weak * 0x9E3779B1u) >> (32 - filterBits_);
    }

    std::vector<Entry> entries_;
    std::vector<std::uint32_t> next_;  // entries passed over point past themselves
    std::vector<std::uint64_t> filter_;
    unsigned filterBits_ = 10;
};

// The last block when it is shorter than the others cannot roll with them:
// it is looked for at the old file's end and at its own offset.
void findShortLastBlock(const BlockMap& map, std::FILE* old, std::uint64_t oldSize,
                        std::vector<std::int64_t>& sources) {
    const std::uint64_t last = map.blockCount() - 1;
    const std::uint32_t length = map.blockLength(last);
    if (length == map.blockSize || length > oldSize) {
        return;
    }
    std::vector<unsigned char> bytes(length);
    for (const std::uint64_t offset : {oldSize - length, map.blockStart(last)}) {
        if (offset + length > oldSize || !seekFile(old, offset) ||
            std::fread(bytes.data(), 1, length, old) != length) {
            continue;
        }
        RollingChecksum weak;
        weak.reset(bytes);
        if (weak.value() == map.weak[last] &&
            strongChecksum(bytes, map.strongBytes) == map.strong[last]) {
            sources[last] = static_cast<std::int64_t>(offset);
            return;
        }
    }
}

}  // namespace

std::optional<std::vector<std::int64_t>> findLocalBlocks(const BlockMap& map,
                                                         const std::filesystem::path& oldFile,
                                                         std::string& error) {
    std::vector<std::int64_t> sources(map.blockCount(), blockNotFound);
    File old(openFile(oldFile, "rb"));
    if (!old) {
        error = failure("could not open", oldFile);
        return std::nullopt;
    }
    const std::optional<std::uint64_t> oldSize = openFileSize(old.get());
    if (!oldSize) {
        error = "the size of '" + oldFile.string() + "' could not be read";
        return std::nullopt;
    }
    if (map.blockCount() == 0) {
        return sources;
    }
    const std::size_t blockSize = map.blockSize;
    const std::uint64_t fullBlocks = map.fileSize / blockSize;
    std::uint64_t missing = fullBlocks;
    // Weak checksums that agree while the strong ones do not cost a block's
    // strong checksum each: a hostile map could make that happen at every byte.
    std::uint64_t falseMatchesLeft = 32 * (*oldSize / blockSize) + 65536;

    if (fullBlocks > 0 && *oldSize >= blockSize) {
        WeakIndex index(map, fullBlocks);
        std::vector<unsigned char> buffer(2 * blockSize + readChunkBytes);
        std::size_t available = 0;  // bytes of buffer holding file data
        std::size_t at = 0;         // the window's first byte in buffer
        std::uint64_t base = 0;     // the file offset of buffer[0]
        bool atEnd = false;
        // Keeps the window's bytes and reads what follows them.
        auto refill = [&] {
            std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(at),
                      buffer.begin() + static_cast<std::ptrdiff_t>(available), buffer.begin());
            base += at;
            available -= at;
            at = 0;
            const std::size_t read =
                std::fread(buffer.data() + available, 1, buffer.size() - available, old.get());
            available += read;
            atEnd = read == 0;
        };
        auto blockIsAt = [&](std::uint64_t block, std::size_t offset) {
            const std::span<const unsigned char> window(buffer.data() + offset, blockSize);
            RollingChecksum weak;
            weak.reset(window);
            return weak.value() == map.weak[block] &&
                   strongChecksum(window, map.strongBytes) == map.strong[block];
        };
        auto found = [&](std::uint64_t block, std::uint64_t offset) {
            if (sources[block] == blockNotFound) {
                sources[block] = static_cast<std::int64_t>(offset);
                --missing;
            }
        };
        // The blocks taken at the window just before this one.
        std::vector<std::uint32_t> previousBlocks;
        std::uint64_t previousOffset = 0;
        std::vector<std::uint32_t> taken;
        RollingChecksum sum;
        bool fresh = true;
        while (missing > 0 && falseMatchesLeft > 0) {
            // Two blocks in the buffer, so a match can be paired with the next.
            if (available - at < 2 * blockSize && !atEnd) {
                refill();
                continue;
            }
            if (available - at < blockSize) {
                break;
            }
            if (fresh) {
                sum.reset({buffer.data() + at, blockSize});
                fresh = false;
            }
            const std::uint32_t weak = sum.value();
            const std::uint64_t offset = base + at;
            if (index.mayHold(weak)) {
                std::optional<std::uint64_t> strong;
                taken.clear();
                const auto isFound = [&](std::uint32_t block) {
                    return sources[block] != blockNotFound;
                };
                index.forEachOpen(weak, candidatesPerPosition, isFound, [&](std::uint32_t block) {
                    if (!strong) {
                        strong = strongChecksum({buffer.data() + at, blockSize}, map.strongBytes);
                    }
                    if (map.strong[block] != *strong) {
                        return;
                    }
                    // A block alone may match by chance; with its neighbour
                    // next to it, not.
                    const bool afterPrevious =
                        block > 0 && previousOffset + blockSize == offset &&
                        std::find(previousBlocks.begin(), previousBlocks.end(), block - 1) !=
                            previousBlocks.end();
                    const bool lastFullBlock = block + 1 == fullBlocks;
                    const bool beforeNext = !afterPrevious && !lastFullBlock &&
                                            available - at >= 2 * blockSize &&
                                            blockIsAt(block + 1, at + blockSize);
                    if (!afterPrevious && !lastFullBlock && !beforeNext) {
                        return;
                    }
                    taken.push_back(block);
                    found(block, offset);
                });
                if (!taken.empty()) {
                    // Blocks do not overlap in the new file: look on after this one.
                    previousBlocks.swap(taken);
                    previousOffset = offset;
                    at += blockSize;
                    fresh = true;
                    continue;
                }
                if (strong) {
                    --falseMatchesLeft;
                }
            }
            if (at + blockSize >= available) {
                break;  // only at the file's end: the refill above keeps two blocks
            }
            sum.roll(buffer[at], buffer[at + blockSize], static_cast<std::uint32_t>(blockSize));
            ++at;
        }
        if (std::ferror(old.get())) {
            error = failure("could not read", oldFile);
            return std::nullopt;
        }
    }
    findShortLastBlock(map, old.get(), *oldSize, sources);
    return sources;
}

std::vector<ByteRange> missingRanges(const BlockMap& map,
                                     const std::vector<std::int64_t>& sources) {
    std::vector<ByteRange> missing;
    for (std::uint64_t block = 0; block < map.blockCount(); ++block) {
        if (sources[block] != blockNotFound) {
            continue;
        }
        const std::uint64_t start = map.blockStart(block);
        const std::uint64_t last = start + map.blockLength(block) - 1;
        if (!missing.empty() && missing.back().last + 1 == start) {
            missing.back().last = last;
        } else {
            missing.push_back({start, last});
        }
    }
    return missing;
}

std::optional<FileDigests> writeFromBlocks(const BlockMap& map,
                                           const std::vector<std::int64_t>& sources,
                                           const std::filesystem::path& oldFile,
                                           const std::filesystem::path& fetched,
                                           const std::filesystem::path& built, std::string& error,
                                           DigestSet set) {
    File old(openFile(oldFile, "rb"));
    if (!old) {
        error = failure("could not open", oldFile);
        return std::nullopt;
    }
    File pieces(openFile(fetched, "rb"));
    if (!pieces) {
        error = failure("could not open", fetched);
        return std::nullopt;
    }
    File out(openFile(built, "wb"));
    if (!out) {
        error = failure("could not create", built);
        return std::nullopt;
    }
    // One buffer fills while the other is hashed.
    RunningDigest md5;
    std::optional<RunningDigest> sha256;
    if (set == DigestSet::Md5AndSha256) {
        sha256.emplace(DigestAlgorithm::Sha256);
    }
    std::array<std::vector<unsigned char>, 2> buffers{std::vector<unsigned char>(runBytes),
                                                      std::vector<unsigned char>(runBytes)};
    std::size_t current = 0;
    std::size_t filled = 0;
    std::future<void> hashing;
    auto flush = [&] {
        if (std::fwrite(buffers[current].data(), 1, filled, out.get()) != filled) {
            return false;
        }
        if (hashing.valid()) {
            hashing.get();
        }
        hashing =
            std::async(std::launch::async, [&md5, &sha256, &buffer = buffers[current], filled] {
                md5.add(buffer.data(), filled);
                if (sha256) {
                    sha256->add(buffer.data(), filled);
                }
            });
        current ^= 1;
        filled = 0;
        return true;
    };
    std::uint64_t oldAt = 0;
    std::uint64_t block = 0;
    while (block < map.blockCount()) {
        if (filled + map.blockLength(block) > runBytes && !flush()) {
            error = failure("could not write", built);
            return std::nullopt;
        }
        // A run: blocks found one after the other in the old file, or
        // fetched ones, as many as the buffer takes.
        const bool local = sources[block] != blockNotFound;
        const std::uint64_t first = block;
        std::size_t length = map.blockLength(block);
        ++block;
        while (block < map.blockCount() && filled + length + map.blockLength(block) <= runBytes &&
               (sources[block] != blockNotFound) == local &&
               (!local || sources[block] == sources[block - 1] + std::int64_t{map.blockSize})) {
            length += map.blockLength(block);
            ++block;
        }
        unsigned char* target = buffers[current].data() + filled;
        if (local) {
            const auto source = static_cast<std::uint64_t>(sources[first]);
            if ((source != oldAt && !seekFile(old.get(), source)) ||
                std::fread(target, 1, length, old.get()) != length) {
                error = failure("could not read", oldFile);
                return std::nullopt;
            }
            oldAt = source + length;
        } else if (std::fread(target, 1, length, pieces.get()) != length) {
            error = "the fetched parts in '" + fetched.string() + "' are short";
            return std::nullopt;
        }
        filled += length;
    }
    if (!flush() || std::fclose(out.release()) != 0) {
        error = failure("could not write", built);
        return std::nullopt;
    }
    hashing.get();
    return FileDigests{md5.hex(), sha256 ? sha256->hex() : std::string()};
}

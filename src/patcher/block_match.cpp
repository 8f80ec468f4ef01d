/*
 * Matches the blocks of a block map against an old file and builds a partial file from the
 * matches. findLocalBlocks streams the old file through one buffer and rolls a weak checksum one
 * byte at a time. A WeakIndex with a bit filter turns away most positions; only where the filter
 * passes is a strong checksum computed and compared with every block of that weak value. A short
 * last block is then tried on its own. writeLocalBlocks takes those offsets, copies each found
 * block to its place in the partial file and returns the missing blocks as merged byte ranges.
 */
#include "patcher/block_match.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "platform/open_file.hpp"

namespace {

// Read from the old file at once; a few MB keeps the reads large and the
// memory small.
constexpr std::size_t readChunkBytes = 4u << 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads errno when called, so it must follow the failing call before anything else can change
// errno.
std::string failure(const char* what, const std::filesystem::path& path) {
    return std::string(what) + " '" + path.string() + "': " + std::system_category().message(errno);
}

// The full-length blocks of a map by weak checksum, with a bit filter in
// front: nearly every position of the roll is turned away by one bit test.
class WeakIndex {
public:
    // Indexes only the first `blocks` blocks, sorted by weak value so that forEach finds every
    // block sharing one value by a binary search.
    explicit WeakIndex(const BlockMap& map, std::uint64_t blocks) {
        entries_.reserve(blocks);
        for (std::uint64_t block = 0; block < blocks; ++block) {
            entries_.push_back({map.weak[block], static_cast<std::uint32_t>(block)});
        }
        std::sort(entries_.begin(), entries_.end(),
                  [](const Entry& left, const Entry& right) { return left.weak < right.weak; });
        // The filter grows with the block count, giving 16 to 32 bits per block, kept between 2^10
        // and 2^24 bits. Example: 1000 blocks have bit_width 10, so 14 bits, a 16384-bit filter of
        // 256 words.
        filterBits_ = std::clamp<unsigned>(std::bit_width(blocks) + 4, 10, 24);
        filter_.assign((std::size_t{1} << filterBits_) / 64, 0);
        for (const Entry& entry : entries_) {
            const std::size_t bit = slot(entry.weak);
            filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
        }
    }

    // False only when no indexed block has this weak value; true may still be a filter collision,
    // which forEach then settles by finding no entry.
    bool mayHold(std::uint32_t weak) const {
        const std::size_t bit = slot(weak);
        return (filter_[bit / 64] >> (bit % 64)) & 1;
    }

    // The blocks whose weak checksum is `weak`.
    template <typename Visit>
    void forEach(std::uint32_t weak, Visit visit) const {
        auto entry = std::lower_bound(
            entries_.begin(), entries_.end(), weak,
            [](const Entry& left, std::uint32_t value) { return left.weak < value; });
        for (; entry != entries_.end() && entry->weak == weak; ++entry) {
            visit(entry->block);
        }
    }

private:
    struct Entry {
        std::uint32_t weak;
        std::uint32_t block;
    };

    std::size_t slot(std::uint32_t weak) const {
        // Multiplies by an odd constant and keeps the top filterBits_ bits, so every 32-bit weak
        // value lands on a slot inside the filter.
        return (weak * 0x9E3779B1u) >> (32 - filterBits_);
    }

    std::vector<Entry> entries_;
    std::vector<std::uint64_t> filter_;
    unsigned filterBits_ = 10;
};

// The last block when it is shorter than the others cannot roll with them:
// it is looked for at the old file's end and at its own offset.
void findShortLastBlock(const BlockMap& map, std::FILE* old, std::uint64_t oldSize,
                        std::vector<std::int64_t>& sources) {
    const std::uint64_t last = map.blockCount() - 1;
    const std::uint32_t length = map.blockLength(last);
    // A full-length last block was already covered by the roll; a block longer than the old file
    // cannot be in it.
    if (length == map.blockSize || length > oldSize) {
        return;
    }
    std::vector<unsigned char> bytes(length);
    // Tries where the block would sit at the old file's end, then the block's own offset; the
    // first place matching both checksums is kept.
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
    // Each block stays blockNotFound unless some position of the old file matches both its
    // checksums.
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
    // Only whole blocks roll: a 10000-byte file with 4096-byte blocks has 2 full blocks, and its
    // 1808-byte third is left to findShortLastBlock.
    const std::uint64_t fullBlocks = map.fileSize / blockSize;
    std::uint64_t missing = fullBlocks;
    // Weak checksums that agree while the strong ones do not cost a block's
    // MD5 each: a hostile map could make that happen at every byte.
    std::uint64_t falseMatchesLeft = 4 * fullBlocks + 65536;

    // The roll needs at least one full window of the old file; a smaller old file goes straight to
    // the short-block check.
    if (fullBlocks > 0 && *oldSize >= blockSize) {
        const WeakIndex index(map, fullBlocks);
        // Room for one window plus a chunk, so after refill moves the window's bytes to the front
        // there is always space to read more.
        std::vector<unsigned char> buffer(blockSize + readChunkBytes);
        std::size_t available = 0;  // bytes of buffer holding file data
        std::size_t at = 0;         // the window's first byte in buffer
        std::uint64_t base = 0;     // the file offset of buffer[0]
        bool atEnd = false;
        // Keeps the window's bytes and reads what follows them.
        auto refill = [&] {
            // Moves the unused bytes from `at` onward to the front and raises base by the same
            // amount, so base + at still names the same file offset.
            std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(at),
                      buffer.begin() + static_cast<std::ptrdiff_t>(available), buffer.begin());
            base += at;
            available -= at;
            at = 0;
            const std::size_t read =
                std::fread(buffer.data() + available, 1, buffer.size() - available, old.get());
            available += read;
            // A read of zero bytes marks the end whether it came from end of file or an error;
            // ferror after the loop tells them apart.
            atEnd = read == 0;
        };
        RollingChecksum sum;
        bool fresh = true;
        // Also stops once every full block is found or the false-match budget is spent; blocks not
        // found by then stay missing.
        while (missing > 0 && falseMatchesLeft > 0) {
            if (available - at < blockSize) {
                if (atEnd) {
                    break;
                }
                refill();
                continue;
            }
            // At the start and after each match the checksum is computed afresh over the new
            // window instead of rolled.
            if (fresh) {
                sum.reset({buffer.data() + at, blockSize});
                fresh = false;
            }
            const std::uint32_t weak = sum.value();
            if (index.mayHold(weak)) {
                std::optional<std::uint64_t> strong;
                bool matched = false;
                index.forEach(weak, [&](std::uint32_t block) {
                    // The strong checksum is computed at most once per position, only when an
                    // entry really has this weak value, and reused for every candidate.
                    if (!strong) {
                        strong = strongChecksum({buffer.data() + at, blockSize}, map.strongBytes);
                    }
                    if (map.strong[block] != *strong) {
                        return;
                    }
                    matched = true;
                    // A block repeated in the new file matches at many positions; only its first
                    // offset is kept and missing drops once per block.
                    if (sources[block] == blockNotFound) {
                        sources[block] = static_cast<std::int64_t>(base + at);
                        --missing;
                    }
                });
                if (matched) {
                    // Blocks do not overlap in the new file: look on after this one.
                    at += blockSize;
                    fresh = true;
                    continue;
                }
                // Counted only when a strong checksum was computed and no block matched; a filter
                // hit with no index entry costs nothing.
                if (strong) {
                    --falseMatchesLeft;
                }
            }
            // Rolling needs the byte just after the window, at at + blockSize, so it must be in
            // the buffer first.
            if (at + blockSize >= available) {
                if (atEnd) {
                    break;
                }
                refill();
                if (at + blockSize >= available) {
                    break;
                }
            }
            // Drops the window's first byte and takes the next: a 4096-byte window at 0 becomes
            // the window at 1, covering bytes 1 to 4096.
            sum.roll(buffer[at], buffer[at + blockSize], static_cast<std::uint32_t>(blockSize));
            ++at;
        }
        // A read error ended the loop like end of file; it is reported here rather than returning
        // incomplete offsets.
        if (std::ferror(old.get())) {
            error = failure("could not read", oldFile);
            return std::nullopt;
        }
    }
    // Runs even when the roll was skipped, so a file shorter than one block can still find its
    // only block.
    findShortLastBlock(map, old.get(), *oldSize, sources);
    return sources;
}

std::optional<std::vector<ByteRange>> writeLocalBlocks(const BlockMap& map,
                                                       const std::vector<std::int64_t>& sources,
                                                       const std::filesystem::path& oldFile,
                                                       const std::filesystem::path& partial,
                                                       std::string& error) {
    File old(openFile(oldFile, "rb"));
    if (!old) {
        error = failure("could not open", oldFile);
        return std::nullopt;
    }
    File out(openFile(partial, "wb"));
    if (!out) {
        error = failure("could not create", partial);
        return std::nullopt;
    }
    std::vector<ByteRange> missing;
    std::vector<unsigned char> bytes(map.blockSize);
    std::uint64_t outAt = 0;
    // Where each stream stands after the last copy, so no seek is made when blocks follow one
    // another.
    std::uint64_t oldAt = 0;
    for (std::uint64_t block = 0; block < map.blockCount(); ++block) {
        const std::uint64_t start = map.blockStart(block);
        const std::uint32_t length = map.blockLength(block);
        if (sources[block] == blockNotFound) {
            // A missing block right after the last range extends it: blocks at 0 to 4095 and 4096
            // to 8191 give one range, 0 to 8191.
            if (!missing.empty() && missing.back().last + 1 == start) {
                missing.back().last = start + length - 1;
            } else {
                missing.push_back({start, start + length - 1});
            }
            continue;
        }
        const auto source = static_cast<std::uint64_t>(sources[block]);
        if ((source != oldAt && !seekFile(old.get(), source)) ||
            std::fread(bytes.data(), 1, length, old.get()) != length) {
            error = failure("could not read", oldFile);
            return std::nullopt;
        }
        oldAt = source + length;
        // Seeking past the output's end leaves a gap that reads back as zeros, which is where
        // missing blocks go.
        if ((start != outAt && !seekFile(out.get(), start)) ||
            std::fwrite(bytes.data(), 1, length, out.get()) != length) {
            error = failure("could not write", partial);
            return std::nullopt;
        }
        outAt = start + length;
    }
    // Closed before resizing so buffered writes reach the file and their failure is seen; release
    // keeps FileCloser from closing it again.
    if (std::fclose(out.release()) != 0) {
        error = failure("could not write", partial);
        return std::nullopt;
    }
    // Missing blocks at the end leave the file short; the ranges fill it.
    std::error_code resized;
    std::filesystem::resize_file(partial, map.fileSize, resized);
    if (resized) {
        error = "could not size '" + partial.string() + "': " + resized.message();
        return std::nullopt;
    }
    return missing;
}

#include "patcher/digest/file_digest.hpp"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <optional>

#include "platform/open_file.hpp"

namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct DigestAlgorithmDeleter {
    void operator()(EVP_MD* algorithm) const { EVP_MD_free(algorithm); }
};

unsigned char* chunkBuffer() {
    thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[digestChunkBytes]);
    return buffer.get();
}

EVP_MD* fetchedAlgorithm(DigestAlgorithm which) {
    // Fetched once per thread: the fetch looks the algorithm up in the
    // provider tables, which is not free for thousands of small files.
    thread_local std::unique_ptr<EVP_MD, DigestAlgorithmDeleter> md5(
        EVP_MD_fetch(nullptr, "MD5", nullptr));
    thread_local std::unique_ptr<EVP_MD, DigestAlgorithmDeleter> sha256(
        EVP_MD_fetch(nullptr, "SHA256", nullptr));
    return which == DigestAlgorithm::Md5 ? md5.get() : sha256.get();
}

std::string toLowerHex(const unsigned char* bytes, unsigned int count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (unsigned int index = 0; index < count; ++index) {
        text.push_back(digits[bytes[index] >> 4]);
        text.push_back(digits[bytes[index] & 0x0F]);
    }
    return text;
}

}  // namespace

struct RunningDigest::Context {
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> state;
    DigestAlgorithm algorithm = DigestAlgorithm::Md5;
    bool good = false;
};

RunningDigest::RunningDigest(DigestAlgorithm algorithm) : context_(std::make_unique<Context>()) {
    context_->state.reset(EVP_MD_CTX_new());
    context_->algorithm = algorithm;
    restart();
}

RunningDigest::~RunningDigest() = default;
RunningDigest::RunningDigest(RunningDigest&&) noexcept = default;
RunningDigest& RunningDigest::operator=(RunningDigest&&) noexcept = default;

void RunningDigest::restart() {
    EVP_MD* algorithm = fetchedAlgorithm(context_->algorithm);
    context_->good = algorithm != nullptr && context_->state &&
                     EVP_DigestInit_ex(context_->state.get(), algorithm, nullptr) == 1;
}

bool RunningDigest::add(const void* bytes, std::size_t count) {
    if (context_->good && EVP_DigestUpdate(context_->state.get(), bytes, count) != 1) {
        context_->good = false;
    }
    return context_->good;
}

std::string RunningDigest::hex() const {
    if (!context_->good) {
        return {};
    }
    // Finished on a copy, so that the running state can go on.
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> copy(EVP_MD_CTX_new());
    std::array<unsigned char, EVP_MAX_MD_SIZE> value{};
    unsigned int length = 0;
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), context_->state.get()) != 1 ||
        EVP_DigestFinal_ex(copy.get(), value.data(), &length) != 1) {
        return {};
    }
    return toLowerHex(value.data(), length);
}

std::string RunningDigest::finishHex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> value{};
    unsigned int length = 0;
    const bool finished =
        context_->good && EVP_DigestFinal_ex(context_->state.get(), value.data(), &length) == 1;
    context_->good = false;
    return finished ? toLowerHex(value.data(), length) : std::string();
}

std::string fileDigest(std::FILE* file, std::atomic<std::uint64_t>& bytesDone,
                       std::atomic<std::uint64_t>& bytesTotal) {
    return fileDigest(file, [&](std::size_t count) {
        bytesDone.fetch_add(count, std::memory_order_relaxed);
        bytesTotal.fetch_add(count, std::memory_order_relaxed);
    });
}

namespace {

// Hashes what `readChunk` gives, chunk by chunk, until it gives nothing or
// tells that the end was met. readChunk(buffer, atEnd) gives a count.
template <typename ReadChunk>
FileDigests digestsOfChunks(ReadChunk&& readChunk, DigestSet set,
                            const std::function<void(std::size_t)>& onChunk) {
    // One MD5 state per thread, started again for every file: a check of
    // thousands of small files would otherwise make and free as many.
    thread_local RunningDigest threadMd5;
    RunningDigest& digest = threadMd5;
    digest.restart();
    std::optional<RunningDigest> sha256;
    if (set == DigestSet::Md5AndSha256) {
        sha256.emplace(DigestAlgorithm::Sha256);
    }
    unsigned char* buffer = chunkBuffer();
    for (;;) {
        // A read error ends the loop like the end of the file: the digest then
        // covers only what was read and will not match a listed one.
        bool atEnd = false;
        const std::size_t count = readChunk(buffer, atEnd);
        if (count == 0) {
            break;
        }
        onChunk(count);
        if (!digest.add(buffer, count) || (sha256 && !sha256->add(buffer, count))) {
            return {};
        }
        if (atEnd) {
            break;  // the end was met: no further read to find it again
        }
    }
    return {digest.finishHex(), sha256 ? sha256->finishHex() : std::string()};
}

FileDigests digestsOf(std::FILE* file, DigestSet set,
                      const std::function<void(std::size_t)>& onChunk) {
    if (file == nullptr) {
        return {};
    }
    return digestsOfChunks(
        [file](unsigned char* buffer, bool& atEnd) {
            const std::size_t count = std::fread(buffer, 1, digestChunkBytes, file);
            atEnd = count < digestChunkBytes && std::feof(file);
            return count;
        },
        set, onChunk);
}

}  // namespace

std::string fileDigest(std::FILE* file, const std::function<void(std::size_t)>& onChunk) {
    return digestsOf(file, DigestSet::Md5, onChunk).md5;
}

std::string fileDigest(ReadingFile& file, const std::function<void(std::size_t)>& onChunk) {
    return digestsOfChunks([&file](unsigned char* buffer,
                                   bool&) { return file.read(buffer, digestChunkBytes); },
                           DigestSet::Md5, onChunk)
        .md5;
}

std::string fileDigestOfPath(const std::filesystem::path& path) {
    return fileDigestsOfPath(path, DigestSet::Md5).md5;
}

FileDigests fileDigestsOfPath(const std::filesystem::path& path, DigestSet set) {
    std::error_code error;
    // fopen succeeds on a folder on Linux and only the first read fails.
    if (std::filesystem::is_directory(path, error)) {
        return {};
    }
    std::FILE* file = openFile(path, "rb");
    if (file == nullptr) {
        return {};
    }
    FileDigests digests = digestsOf(file, set, [](std::size_t) {});
    std::fclose(file);
    return digests;
}

std::string sha256Hex(std::string_view bytes) {
    RunningDigest digest(DigestAlgorithm::Sha256);
    digest.add(bytes.data(), bytes.size());
    return digest.hex();
}

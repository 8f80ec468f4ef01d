#include "patcher/file_digest.hpp"

#include <openssl/evp.h>

#include <array>
#include <memory>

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

EVP_MD* md5Algorithm() {
    // Fetched once per thread: the fetch looks the algorithm up in the
    // provider tables, which is not free for thousands of small files.
    thread_local std::unique_ptr<EVP_MD, DigestAlgorithmDeleter> algorithm(
        EVP_MD_fetch(nullptr, "MD5", nullptr));
    return algorithm.get();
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

std::string fileDigest(std::FILE* file, std::atomic<std::uint64_t>& bytesDone,
                       std::atomic<std::uint64_t>& bytesTotal) {
    return fileDigest(file, [&](std::size_t count) {
        bytesDone.fetch_add(count, std::memory_order_relaxed);
        bytesTotal.fetch_add(count, std::memory_order_relaxed);
    });
}

std::string fileDigest(std::FILE* file, const std::function<void(std::size_t)>& onChunk) {
    if (file == nullptr) {
        return {};
    }
    EVP_MD* algorithm = md5Algorithm();
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (algorithm == nullptr || !context ||
        EVP_DigestInit_ex(context.get(), algorithm, nullptr) != 1) {
        return {};
    }
    unsigned char* buffer = chunkBuffer();
    for (;;) {
        // A read error ends the loop like the end of the file: the digest then
        // covers only what was read and will not match a listed one.
        const std::size_t count = std::fread(buffer, 1, digestChunkBytes, file);
        if (count == 0) {
            break;
        }
        onChunk(count);
        if (EVP_DigestUpdate(context.get(), buffer, count) != 1) {
            return {};
        }
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> value{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), value.data(), &length) != 1) {
        return {};
    }
    return toLowerHex(value.data(), length);
}

std::string fileDigestOfPath(const std::filesystem::path& path) {
    std::error_code error;
    // fopen succeeds on a folder on Linux and only the first read fails.
    if (std::filesystem::is_directory(path, error)) {
        return {};
    }
    std::FILE* file = openFile(path, "rb");
    if (file == nullptr) {
        return {};
    }
    std::atomic<std::uint64_t> bytesDone{0};
    std::atomic<std::uint64_t> bytesTotal{0};
    std::string digest = fileDigest(file, bytesDone, bytesTotal);
    std::fclose(file);
    return digest;
}

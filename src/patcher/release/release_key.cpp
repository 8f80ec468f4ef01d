/*
 * Turns the one-line base64 forms of release keys and signatures into raw bytes and checks Ed25519
 * signatures, all through OpenSSL's EVP calls. Decoding accepts only canonical base64 of an exact
 * length, which it confirms by decoding and then encoding back. The key and signature readers cut
 * one line end, then decode to 32 or 64 bytes, and signatureVerifies checks those sizes again
 * before OpenSSL is called.
 */
#include "patcher/release/release_key.hpp"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The text without one final "\n" or "\r\n".
std::string_view withoutLineEnd(std::string_view text) {
    // Only one line end is removed. Text ending in "\n\n" keeps a "\n", which base64Bytes then
    // rejects.
    if (text.ends_with('\n')) {
        text.remove_suffix(1);
        if (text.ends_with('\r')) {
            text.remove_suffix(1);
        }
    }
    return text;
}

}  // namespace

std::string base64Text(std::string_view bytes) {
    // Four characters per started group of three bytes, plus one for the terminating zero that
    // EVP_EncodeBlock writes. For example, 32 bytes need 44 + 1.
    std::vector<unsigned char> text(4 * ((bytes.size() + 2) / 3) + 1);
    const int length =
        EVP_EncodeBlock(text.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()));
    return std::string(reinterpret_cast<const char*>(text.data()),
                       length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::optional<std::string> base64Bytes(std::string_view text, std::size_t bytes) {
    // EVP_DecodeBlock skips blanks and counts padding as zero bytes: only
    // the one text that encodes the bytes back is taken.
    if (text.size() != 4 * ((bytes + 2) / 3)) {
        return std::nullopt;
    }
    // Example: 32 bytes need exactly 44 characters, which decode to 33 bytes with the padding
    // counted as a zero. So a length of 33 passes and only the first 32 bytes are kept. A failed
    // decode returns -1, which the next check catches.
    std::vector<unsigned char> decoded(text.size());
    const int length =
        EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (length < static_cast<int>(bytes)) {
        return std::nullopt;
    }
    std::string result(reinterpret_cast<const char*>(decoded.data()), bytes);
    if (base64Text(result) != text) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::string> releaseKeyFromText(std::string_view text) {
    return base64Bytes(withoutLineEnd(text), releaseKeyBytes);
}

std::optional<std::string> signatureFromFileText(std::string_view text) {
    return base64Bytes(withoutLineEnd(text), releaseSignatureBytes);
}

bool signatureVerifies(std::string_view publicKey, std::string_view message,
                       std::string_view signature) {
    if (publicKey.size() != releaseKeyBytes || signature.size() != releaseSignatureBytes) {
        return false;
    }
    // Ed25519 hashes the whole message itself, so it is set up with no digest and checked with the
    // one-shot EVP_DigestVerify. There is no streaming form.
    const std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
        publicKey.size()));
    const std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

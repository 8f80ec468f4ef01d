/*
 * Makes and loads the Ed25519 release key with OpenSSL and signs text with it. generateReleaseKey
 * writes a new PEM private key to KEYFILE and the base64 raw public key to KEYFILE.pub, refusing
 * when anything is already at either name; ReleaseSigner::load reads such a PEM file back into the
 * opaque Key it holds. signatureText and signatureFileText give the base64 of the 64-byte
 * signature, or "" on failure. The deleter structs tie each OpenSSL object to its free function,
 * so every early return releases it, and SecretText wipes the PEM text held by this code when it
 * goes out of scope.
 */
#include "tools/release_signing.hpp"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <system_error>

#include "patcher/release/release_key.hpp"
#include "platform/private_file.hpp"
#include "util/file_system.hpp"

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// Bytes that held a secret are wiped before they are given back.
struct SecretText {
    std::string bytes;
    // Wiping in the destructor covers every exit, including the early returns of load and
    // generateReleaseKey.
    ~SecretText() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Gives "" when OpenSSL cannot give the raw key or its length is not releaseKeyBytes; callers then
// base64 an empty string.
std::string rawPublicKey(EVP_PKEY* key) {
    std::array<unsigned char, releaseKeyBytes> raw{};
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key, raw.data(), &length) != 1 || length != raw.size()) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(raw.data()), raw.size());
}

// Used for both the private and the public file name, and for the race where a file appears
// between the check and the write.
std::string existsAlready(const std::filesystem::path& file) {
    // A character, not "'": GCC 12 warns falsely (-Wrestrict) of a literal
    // before a temporary string in Release builds.
    return '\'' + file.string() +
           "' exists already (a file, a folder or a link); a key file is never overwritten. "
           "Choose another name, or move the old key pair away first.";
}

// A passphrase is never asked for: an encrypted key fails to load.
int noPassphrase(char*, int, int, void*) {
    // Returning 0 as the passphrase length makes PEM reading fail for an encrypted key instead of
    // prompting on the terminal.
    return 0;
}

}  // namespace

// Keeps the OpenSSL key type out of the header, so the header needs no OpenSSL include.
struct ReleaseSigner::Key {
    KeyPointer key;
};

std::filesystem::path publicKeyFileOf(const std::filesystem::path& keyFile) {
    std::filesystem::path file = keyFile;
    // Appends rather than replacing an extension: keys/release.pem gives keys/release.pem.pub.
    file += ".pub";
    return file;
}

std::optional<std::string> generateReleaseKey(const std::filesystem::path& keyFile,
                                              std::string& error) {
    // Both names are looked at before a key is made: a key pair is never
    // half written over an old one, and a link is never followed.
    const std::filesystem::path publicFile = publicKeyFileOf(keyFile);
    for (const std::filesystem::path& file : {keyFile, publicFile}) {
        std::error_code ignored;
        // symlink_status looks at a link itself rather than its target; when the status cannot be
        // got the type is none, not not_found, so that refuses too.
        if (std::filesystem::symlink_status(file, ignored).type() !=
            std::filesystem::file_type::not_found) {
            error = existsAlready(file);
            return std::nullopt;
        }
    }
    const KeyPointer key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) {
        error = "OpenSSL could not make an Ed25519 key";
        return std::nullopt;
    }
    // The PEM text is written to OpenSSL's secure memory BIO before it is copied out.
    const std::unique_ptr<BIO, BioDeleter> memory(BIO_new(BIO_s_secmem()));
    if (!memory || PEM_write_bio_PrivateKey(memory.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                            nullptr) != 1) {
        error = "OpenSSL could not write the private key as PEM";
        return std::nullopt;
    }
    SecretText pem;
    char* data = nullptr;
    // The pointer points into the BIO; the bytes are copied into SecretText, and a length of 0 or
    // less gives an empty text.
    const long length = BIO_get_mem_data(memory.get(), &data);
    pem.bytes.assign(data, length > 0 ? static_cast<std::size_t>(length) : 0);

    std::error_code failure;
    // A failure to make the folders is not reported on its own: the write below then fails and
    // reports its own error.
    if (keyFile.has_parent_path()) {
        std::filesystem::create_directories(keyFile.parent_path(), failure);
    }
    // Creates the file anew; file_exists here means something appeared at the name after the check
    // above.
    if (!writeNewPrivateFile(keyFile, pem.bytes, failure)) {
        error = failure == std::errc::file_exists
                    ? existsAlready(keyFile)
                    : "cannot create '" + keyFile.string() + "': " + failure.message();
        return std::nullopt;
    }
    const std::string publicKey = base64Text(rawPublicKey(key.get()));
    if (!writeNewPrivateFile(publicFile, publicKey + "\n", failure)) {
        // A private key without its public half is no use: made again later.
        std::error_code ignored;
        // The private key is removed only after its own write succeeded, so this never deletes a
        // key made by another run.
        std::filesystem::remove(keyFile, ignored);
        error = failure == std::errc::file_exists
                    ? existsAlready(publicFile)
                    : "cannot create '" + publicFile.string() + "': " + failure.message();
        return std::nullopt;
    }
    return publicKey;
}

ReleaseSigner::ReleaseSigner(std::unique_ptr<Key> key) : key_(std::move(key)) {}
ReleaseSigner::ReleaseSigner(ReleaseSigner&&) noexcept = default;
ReleaseSigner& ReleaseSigner::operator=(ReleaseSigner&&) noexcept = default;
ReleaseSigner::~ReleaseSigner() = default;

std::optional<ReleaseSigner> ReleaseSigner::load(const std::filesystem::path& keyFile,
                                                 std::string& error) {
    SecretText pem;
    if (!readWholeFile(keyFile, pem.bytes)) {
        error = "cannot read the signing key '" + keyFile.string() + "'";
        return std::nullopt;
    }
    const std::unique_ptr<BIO, BioDeleter> memory(
        BIO_new_mem_buf(pem.bytes.data(), static_cast<int>(pem.bytes.size())));
    // noPassphrase makes an encrypted PEM fail here, and it is then reported as not an unencrypted
    // Ed25519 key.
    KeyPointer key(memory ? PEM_read_bio_PrivateKey(memory.get(), nullptr, noPassphrase, nullptr)
                          : nullptr);
    // Any other key type is refused, so signatureText always signs with Ed25519 and its signature
    // is releaseSignatureBytes long.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        // A character, not "'": GCC 12 warns falsely (-Wrestrict) of a
        // literal before a temporary string in Release builds.
        error = '\'' + keyFile.string() +
                "' is not an unencrypted Ed25519 private key (make one with kestrel keygen)";
        return std::nullopt;
    }
    auto held = std::make_unique<Key>();
    held->key = std::move(key);
    return ReleaseSigner(std::move(held));
}

std::string ReleaseSigner::publicKeyText() const {
    return base64Text(rawPublicKey(key_->key.get()));
}

std::string ReleaseSigner::signatureText(std::string_view message) const {
    // A fresh context for each call; Ed25519 signs the whole message in one step, so no digest is
    // named and EVP_DigestSign takes the message at once.
    const std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    std::array<unsigned char, releaseSignatureBytes> signature{};
    std::size_t length = signature.size();
    // Any failed step, or a length other than releaseSignatureBytes, gives "".
    if (!context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_->key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1 ||
        length != signature.size()) {
        return {};
    }
    return base64Text(std::string(reinterpret_cast<const char*>(signature.data()), length));
}

std::string ReleaseSigner::signatureFileText(std::string_view message) const {
    const std::string signature = signatureText(message);
    // Empty stays empty, so a failed signing never yields a file holding only a line feed.
    return signature.empty() ? signature : signature + "\n";
}

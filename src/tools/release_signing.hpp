#pragma once
// The community's release key on the publisher's machine: `kestrel keygen`
// makes an Ed25519 key pair, and `kestrel publish --signing-key` signs the
// patch info file with it. The private key lives only in KEYFILE (PEM,
// owner-only) and in this process's memory while it signs; it is never
// printed, logged or written anywhere else. Checking signatures is the
// engine's (patcher/release/release_key.hpp).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// KEYFILE.pub beside KEYFILE.
std::filesystem::path publicKeyFileOf(const std::filesystem::path& keyFile);

// Makes a new key pair: the private key in `keyFile` and the public key as
// one line of base64 in `keyFile`.pub, both made by this call (missing
// folders are made). Anything at either name, a file, a folder or a
// symbolic link, refuses the whole: nothing is overwritten or followed. The
// public key's text, or none with `error`.
std::optional<std::string> generateReleaseKey(const std::filesystem::path& keyFile,
                                              std::string& error);

class ReleaseSigner {
public:
    // The key of a KEYFILE made by generateReleaseKey (any unencrypted PEM
    // Ed25519 private key); none with `error`.
    static std::optional<ReleaseSigner> load(const std::filesystem::path& keyFile,
                                             std::string& error);

    ReleaseSigner(ReleaseSigner&&) noexcept;
    ReleaseSigner& operator=(ReleaseSigner&&) noexcept;
    ~ReleaseSigner();

    // Base64 of the 32 bytes of the public key, as in KEYFILE.pub.
    std::string publicKeyText() const;
    // Base64 of the 64-byte Ed25519 signature of `message`, as on the
    // signature line of a patch info file; "" when signing failed.
    std::string signatureText(std::string_view message) const;
    // The same and a line feed: latest.txt.sig.
    std::string signatureFileText(std::string_view message) const;

private:
    struct Key;
    explicit ReleaseSigner(std::unique_ptr<Key> key);
    std::unique_ptr<Key> key_;
};

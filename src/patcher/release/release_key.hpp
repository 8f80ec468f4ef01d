#pragma once
// The Ed25519 key that signs a community's releases, as the launcher and
// kestrel see it: base64 text (one line, the 32 raw bytes of the public key,
// or the 64 bytes of a signature) and the check of a signature over exact
// bytes. Verifying only: making keys and signing is kestrel's
// (tools/release_signing.hpp), and no secret passes through here.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t releaseKeyBytes = 32;
inline constexpr std::size_t releaseSignatureBytes = 64;

// Standard base64 with padding.
std::string base64Text(std::string_view bytes);

// The bytes of canonical base64 text that decodes to exactly `bytes` bytes;
// none for anything else (other lengths, characters outside the alphabet,
// blanks, padding where it does not belong).
std::optional<std::string> base64Bytes(std::string_view text, std::size_t bytes);

// The raw public key of one line of base64 (a final line end is allowed, as
// in a KEYFILE.pub); none when it is not 32 bytes of base64.
std::optional<std::string> releaseKeyFromText(std::string_view text);

// The raw signature of a signature file: one line of base64 of 64 bytes, a
// final line end allowed; none for anything else.
std::optional<std::string> signatureFromFileText(std::string_view text);

// True when `signature` (64 raw bytes) is the Ed25519 signature of exactly
// `message` by the holder of `publicKey` (32 raw bytes).
bool signatureVerifies(std::string_view publicKey, std::string_view message,
                       std::string_view signature);

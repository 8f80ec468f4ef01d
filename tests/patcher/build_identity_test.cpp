#include "patcher/build_identity.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The fingerprint is what `base64 -d KEYFILE.pub | sha256sum` prints, so an
// admin can match a build with a key file.
TEST(BuildIdentityTest, AReleaseKeysFingerprintIsTheSha256OfItsBytes) {
    struct Case {
        const char* name;
        std::string keyText;
        std::optional<std::string> fingerprint;
    };
    const Case cases[] = {
        {"32 zero bytes", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
         "66687aadf862bd776c8fc18b8e9f8e20089714856ee233b3902a591d0d5f2925"},
        {"as read from a KEYFILE.pub", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n",
         "66687aadf862bd776c8fc18b8e9f8e20089714856ee233b3902a591d0d5f2925"},
        {"31 bytes", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==", std::nullopt},
        {"not base64", "!AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", std::nullopt},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(releaseKeyFingerprint(row.keyText), row.fingerprint) << row.name;
    }
}

}  // namespace

/*
 * Builds the one-line text of a failed verification: the URL, then the received and listed MD5,
 * then the SHA-256 pair only when a listed one is given.
 */
#include "patcher/download/verification_failure.hpp"

std::string verificationFailure(const std::string& url, const FileDigests& received,
                                const std::string& listedMd5,
                                const std::optional<std::string>& listedSha256) {
    std::string text =
        url + ": the download did not verify (MD5 " + received.md5 + ", listed " + listedMd5;
    if (listedSha256) {
        text += "; SHA-256 " + received.sha256 + ", listed " + *listedSha256;
    }
    return text + ")";
}

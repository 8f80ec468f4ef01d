#pragma once
// The one sentence that names a download that did not verify, for the log
// and kestrel sync's standard error alike.

#include <optional>
#include <string>

#include "patcher/digest/file_digest.hpp"

// "URL: the download did not verify (MD5 received, listed expected)", and
// the SHA-256 pair after a "; " when the release lists one (a signed
// release): what a person needs to tell a stale copy from a wrong list.
std::string verificationFailure(const std::string& url, const FileDigests& received,
                                const std::string& listedMd5,
                                const std::optional<std::string>& listedSha256);

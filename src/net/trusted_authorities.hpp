#pragma once
// Which certificate authorities an https transfer trusts besides the
// library's built-in ones. A community that serves its updates with a
// certificate of its own authority points SSL_CERT_FILE or CURL_CA_BUNDLE at
// a PEM file and SSL_CERT_DIR at a folder of hashed certificates, as it would
// for the curl tool; certificates are still checked, only against that
// store. A TLS backend with a store of the system's own (Schannel on
// Windows) keeps that store and ignores the variables. Does not read or
// check the files: libcurl does, and a missing file fails the transfer.

#include <functional>
#include <string>

struct TrustedAuthorities {
    std::string file;    // empty: the library's default file
    std::string folder;  // empty: the library's default folder
};

// `variable` gives an environment variable's value, or null when it is not
// set. CURL_CA_BUNDLE comes before SSL_CERT_FILE; an empty value counts as
// not set.
TrustedAuthorities trustedAuthoritiesFrom(const std::function<const char*(const char*)>& variable);

// From this process's environment, when the TLS backend of this libcurl
// reads its trust store from files; empty otherwise.
TrustedAuthorities trustedAuthoritiesOfProcess();

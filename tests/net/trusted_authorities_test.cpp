// Private certificate authorities: which variables name the trusted store,
// and, against a real https server, that the checks stay on and trust only
// what the variables name.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "net/http_session.hpp"
#include "net/trusted_authorities.hpp"
#include "support/environment.hpp"
#include "support/test_files.hpp"
#include "support/test_tls_server.hpp"

namespace {

TEST(TrustedAuthoritiesTest, VariablesChooseFileAndFolder) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        TrustedAuthorities expected;
    };
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"cert file", {{"SSL_CERT_FILE", "/ca/a.pem"}}, {"/ca/a.pem", ""}},
        {"curl bundle", {{"CURL_CA_BUNDLE", "/ca/b.pem"}}, {"/ca/b.pem", ""}},
        {"curl bundle wins over cert file",
         {{"CURL_CA_BUNDLE", "/ca/b.pem"}, {"SSL_CERT_FILE", "/ca/a.pem"}},
         {"/ca/b.pem", ""}},
        {"empty bundle counts as unset",
         {{"CURL_CA_BUNDLE", ""}, {"SSL_CERT_FILE", "/ca/a.pem"}},
         {"/ca/a.pem", ""}},
        {"folder", {{"SSL_CERT_DIR", "/ca/hashed"}}, {"", "/ca/hashed"}},
        {"file and folder together",
         {{"SSL_CERT_FILE", "/ca/a.pem"}, {"SSL_CERT_DIR", "/ca/hashed"}},
         {"/ca/a.pem", "/ca/hashed"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const TrustedAuthorities chosen = trustedAuthoritiesFrom([&](const char* name) {
            const auto found = row.variables.find(name);
            return found == row.variables.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(chosen.file, row.expected.file);
        EXPECT_EQ(chosen.folder, row.expected.folder);
    }
}

// The outcome of one fetch from the server, with the variables of `row` set.
TEST(TrustedAuthoritiesTest, HttpsTrustsOnlyTheNamedAuthority) {
    TestTlsServer server("patch info");
    TemporaryFolder folder;
    server.writeAuthorityFile(folder / "authority.pem");
    server.writeAuthorityFolder(folder / "hashed");
    writeFile(folder / "other.pem", "not a certificate\n");

    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        bool trusted;
        std::string causeStart;
    };
    const std::vector<Case> cases = {
        {"system store only", {}, false, "certificate not trusted"},
        {"SSL_CERT_FILE", {{"SSL_CERT_FILE", (folder / "authority.pem").string()}}, true, ""},
        {"CURL_CA_BUNDLE", {{"CURL_CA_BUNDLE", (folder / "authority.pem").string()}}, true, ""},
        {"SSL_CERT_DIR", {{"SSL_CERT_DIR", (folder / "hashed").string()}}, true, ""},
        {"a file without the authority",
         {{"SSL_CERT_FILE", (folder / "other.pem").string()}},
         false,
         "the trusted certificates could not be read"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EnvironmentOverride environment;
        for (const char* name : {"SSL_CERT_FILE", "CURL_CA_BUNDLE", "SSL_CERT_DIR"}) {
            const auto found = row.variables.find(name);
            environment.set(name, found == row.variables.end()
                                      ? std::nullopt
                                      : std::optional<std::string>(found->second));
        }
        std::vector<TransferReport> reports;
        HttpSession session;
        session.setObserver([&](const TransferReport& report) { reports.push_back(report); });
        std::string body;
        const bool fetched = session.downloadToString(server.url("/dayz/latest.txt"), body);
        EXPECT_EQ(fetched, row.trusted);
        ASSERT_EQ(reports.size(), 1u);
        if (row.trusted) {
            EXPECT_EQ(body, "patch info");
        } else {
            EXPECT_EQ(reports.front().cause.rfind(row.causeStart, 0), 0u)
                << "expected a cause starting with \"" << row.causeStart << "\", got \""
                << reports.front().cause << "\"";
        }
    }
}

}  // namespace

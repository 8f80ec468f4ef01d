#pragma once
// Requests made with libcurl's easy interface for tests that check a
// server's answers byte by byte: status, header lines, body, curl's result
// and the connections curl had to open. A CurlSession keeps one handle, so
// its requests reuse a connection whenever the server allows it.

#include <curl/curl.h>

#include <string>
#include <utility>
#include <vector>

struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string headers;      // every header line received, "\r\n" separated
    long newConnections = 0;  // connections curl opened for this request

    bool hasHeader(const std::string& line) const {
        return headers.find(line + "\r\n") != std::string::npos;
    }
};

struct FetchOptions {
    std::vector<std::string> headers;
    bool head = false;
    bool acceptAnyEncoding = false;
    bool followRedirects = true;
    long timeoutMs = 20'000;
    std::size_t stopAfterBytes = 0;  // 0: read the whole body
};

inline std::size_t keepBody(char* data, std::size_t size, std::size_t count, void* target) {
    auto* fetched = static_cast<std::pair<Fetched*, std::size_t>*>(target);
    fetched->first->body.append(data, size * count);
    if (fetched->second > 0 && fetched->first->body.size() >= fetched->second) {
        return 0;
    }
    return size * count;
}

inline std::size_t keepHeader(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<Fetched*>(target)->headers.append(data, size * count);
    return size * count;
}

// One request with curl; `handle` reuses a connection across calls.
inline Fetched fetch(CURL* handle, const std::string& url, const FetchOptions& options = {}) {
    Fetched fetched;
    std::pair<Fetched*, std::size_t> sink{&fetched, options.stopAfterBytes};
    curl_slist* list = nullptr;
    for (const auto& header : options.headers) {
        list = curl_slist_append(list, header.c_str());
    }
    curl_easy_reset(handle);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(handle, CURLOPT_NOBODY, options.head ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, options.timeoutMs);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, keepHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &fetched);
    if (options.acceptAnyEncoding) {
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    }
    fetched.code = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &fetched.status);
    curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &fetched.newConnections);
    curl_slist_free_all(list);
    return fetched;
}

class CurlSession {
public:
    CurlSession() : handle_(curl_easy_init()) {}
    ~CurlSession() { curl_easy_cleanup(handle_); }
    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;
    Fetched get(const std::string& url, const FetchOptions& options = {}) {
        return fetch(handle_, url, options);
    }

private:
    CURL* handle_;
};

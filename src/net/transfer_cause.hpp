#pragma once
// The words for why a request failed, from what libcurl tells of it: plain
// names for the failures an admin meets (connection refused, host not found,
// timed out, certificate not trusted, an HTTP status), libcurl's own text
// for the rare rest. Decides nothing about the transfer's result.

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <string_view>

// `osError` is libcurl's CURLINFO_OS_ERRNO, `detail` its error buffer (may
// be empty), `connected` whether a connection to the server was made.
std::string curlFailureCause(CURLcode code, long osError, std::string_view detail, bool connected);

// "HTTP 404 Not Found" from the final answer's status and its status line
// ("HTTP/1.1 404 Not Found"); HTTP/2 has no reason text.
std::string httpStatusCause(long status, std::string_view statusLine);

// "300 ms", "15 s", "2 min".
std::string durationText(std::chrono::milliseconds duration);

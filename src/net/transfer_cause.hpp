#pragma once
// The words for why a request failed, from what libcurl tells of it: plain
// names for the failures an admin meets (connection refused, host not found,
// timed out, certificate not trusted), libcurl's own text for the rare rest.
// Decides nothing about the transfer's result; what an answer's status
// means, and its words, is net/http_answer.hpp's.

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <string_view>

// `osError` is libcurl's CURLINFO_OS_ERRNO, `detail` its error buffer (may
// be empty), `connected` whether a connection to the server was made.
std::string curlFailureCause(CURLcode code, long osError, std::string_view detail, bool connected);

// "300 ms", "15 s", "2 min".
std::string durationText(std::chrono::milliseconds duration);

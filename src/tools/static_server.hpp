#pragma once
// A static HTTP server over one folder, for local use and the demo: GET and
// HEAD of a file below the folder, streamed from disk; 404 for anything
// else. Request paths arrive percent-decoded; a path with a "..", "." or
// empty component, a backslash or a control byte is refused, so nothing
// outside the folder is ever served. No listing of folders.

#include <httplib.h>

#include <filesystem>
#include <string>

// Registers the handler on `server`.
void serveFolder(httplib::Server& server, const std::filesystem::path& folder);

// The file below `folder` that `requestPath` ("/dayz/latest.txt") names, or
// an empty path when it names none or must not be served.
std::filesystem::path servedFilePath(const std::filesystem::path& folder,
                                     const std::string& requestPath);

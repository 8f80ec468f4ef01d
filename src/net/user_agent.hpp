#pragma once
// How this process names itself to the servers it asks: every request of a
// session carries the User-Agent "PROGRAM/VERSION (SYSTEM)", such as
// "kestrel/3.0.0.9 (Linux)", so that a community's admins can count the
// builds and systems in their logs. The program gives its own name once, at
// its start, before any session is made; the engine never learns which
// program it runs in. Until a name is given, requests carry no User-Agent.

#include <string>
#include <string_view>

// The system this build runs on: "Linux" or "Windows".
std::string_view systemName();

// "PROGRAM/VERSION (SYSTEM)" with this build's version and system.
std::string userAgentOf(std::string_view program);

// Names the program in the requests of every session made from now on;
// from any thread.
void setProgramName(std::string_view program);

// The User-Agent of this process's requests; "" when no program was named.
std::string processUserAgent();

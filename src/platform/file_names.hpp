#pragma once
// How this system's file system compares names. Windows folds letter case,
// so "addons\x.pbo" and "Addons\X.pbo" are one file there; POSIX file
// systems compare bytes. Only answers questions: nothing is opened.

#include <string>
#include <string_view>

// True where two names that differ only in letter case name one file.
bool fileNamesIgnoreCase();

// The UTF-8 name (or '/'-separated relative path) as the file system compares
// it: two names are one file exactly when their keys are equal. Upper case on
// Windows, the name itself elsewhere.
std::string fileNameKey(std::string_view name);

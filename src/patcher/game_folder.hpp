#pragma once
// Which folders are game folders. The launcher updates only the folder it
// was started from when that is one, and `kestrel sync`, which deletes every
// file its server does not list, works only in one. A pure function of the
// folder's text: nothing is opened or resolved here.

#include <string_view>

// True when the folder's own name (the text after its last '/' or '\\', or
// the whole text when it has neither) contains "dz", "dayz" or "kestrelmor"
// in any letter case; the names of its parents do not count. A folder text
// shorter than four characters (a root such as "/" or "c:") never passes.
// The text is UTF-8, without a trailing separator.
bool isGameFolder(std::string_view folder);

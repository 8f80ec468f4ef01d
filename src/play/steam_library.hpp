#pragma once
// Whether a folder is Steam's own install of a game: the folder Steam
// starts when asked for the game's application number. Steam keeps its
// games in libraries (its own folder and the ones libraryfolders.vdf lists);
// a library's steamapps/appmanifest_<number>.acf names the game's folder
// below steamapps/common. A copy of the game anywhere else, even in another
// folder of steamapps/common, is not what Steam starts. Only reads files:
// nothing here starts Steam or changes a library.

#include <filesystem>
#include <string_view>
#include <vector>

// The folders where Steam may keep its own files on Linux, from HOME and
// XDG_DATA_HOME: ~/.steam/steam, ~/.steam/root, the data folder's Steam,
// and those of Steam's Flatpak and Snap packages. Only those that exist;
// none without a HOME.
std::vector<std::filesystem::path> steamRootFolders();

// True when the folder is, by any path to it (a link such as ~/.steam/steam
// counts), the folder that the application's manifest names in one library
// of these Steam folders: each folder itself and those its
// steamapps/libraryfolders.vdf lists (an unreadable or damaged list leaves
// the folder itself). A manifest whose folder name is not a plain name is
// ignored.
bool isSteamInstall(const std::filesystem::path& folder, std::string_view application,
                    const std::vector<std::filesystem::path>& steamRoots);

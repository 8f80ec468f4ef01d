#pragma once
// The normal start after the single-instance and folder checks: the
// launcher's objects (app/launcher/launcher_application.hpp) with the
// settings of this build and the paths of this process, the presence thread
// and the first update run (both only inside a game folder), the event loop
// with the controller tick, and the end of the launcher, which ends the game
// too. Exceptions go to the caller's handler.

#include <string>
#include <vector>

// Never returns: the process ends with exit code 0 once the window closes.
[[noreturn]] void runMainSequence(bool insideGameFolder,
                                  const std::vector<std::string>& patchInfoServers);

// The files this process runs from: the program and every library loaded
// into it (the host library, the module once it is loaded, the runtime).
// Replacing one of them while it runs breaks the next start, or this run.
#pragma once

#include <string>
#include <vector>

namespace blockhost {

// The program's file first, then each loaded library by the path the loader
// holds for it: /proc/self/exe and dl_iterate_phdr on Linux, the module list
// of the process on Windows. A path the system cannot tell is left out.
std::vector<std::string> loadedFiles();

}  // namespace blockhost

// Which module file blockhost loads when --module-file is not given, and the
// text of --version. The module is looked for beside blockhost first (the
// build tree, a flat folder), then in the installed library folder, found
// relative to blockhost's own file so that an installed tree can be moved.
#pragma once

#include <string>

namespace blockhost {

// The first of the places that exists; the first one when none does, so
// that the load error names the place blockhost looked first. argv0 serves
// only where the system cannot name the running program's file.
std::string defaultModulePath(const char* argv0);

// The project's version and the module file blockhost would load.
std::string versionText(const char* argv0);

}  // namespace blockhost

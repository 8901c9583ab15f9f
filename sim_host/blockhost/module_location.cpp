#include "module_location.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform.h"

namespace blockhost {

namespace {

// The running program's file, or where argv0 says it is when the system
// cannot say.
std::filesystem::path programFile(const char* argv0) {
    std::filesystem::path program = runningProgramFile();
    if (!program.empty()) return program;
    std::error_code error;
    return std::filesystem::absolute(argv0 != nullptr ? argv0 : "blockhost", error);
}

bool isFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The places the module is looked for, in order.
std::vector<std::filesystem::path> moduleFileCandidates(const char* argv0) {
    const std::filesystem::path folder = programFile(argv0).parent_path();
    // BLOCKHOST_INSTALLED_MODULE_DIR is the install's library folder relative
    // to its program folder, as the build's install layout sets it.
    return {folder / BLOCKHOST_DEFAULT_MODULE,
            (folder / BLOCKHOST_INSTALLED_MODULE_DIR / BLOCKHOST_DEFAULT_MODULE).lexically_normal()};
}

}  // namespace

std::string defaultModulePath(const char* argv0) {
    const std::vector<std::filesystem::path> candidates = moduleFileCandidates(argv0);
    for (const std::filesystem::path& candidate : candidates) {
        if (isFile(candidate)) return candidate.string();
    }
    return candidates.front().string();
}

std::string versionText(const char* argv0) {
    std::string text = "blockhost (halvern_block_zeta) " HALVERN_VERSION "\n";
    const std::string found = defaultModulePath(argv0);
    if (isFile(found)) return text + "module file: " + found;
    text += "module file: none found; looked for";
    const std::vector<std::filesystem::path> candidates = moduleFileCandidates(argv0);
    for (const std::filesystem::path& candidate : candidates) text += "\n  " + candidate.string();
    return text;
}

}  // namespace blockhost

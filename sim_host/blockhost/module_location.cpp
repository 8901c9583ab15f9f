#include "module_location.h"

#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace blockhost {

namespace {

// The running program's file, even when blockhost was found through PATH or
// through a link: /proc/self/exe names it on Linux, the loader on Windows.
std::filesystem::path programFile(const char* argv0) {
    std::error_code error;
#ifdef _WIN32
    wchar_t name[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, name, MAX_PATH + 1);
    if (length > 0 && length <= MAX_PATH) return std::filesystem::path(name);
#else
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) return program;
#endif
    return std::filesystem::absolute(argv0 != nullptr ? argv0 : "blockhost", error);
}

bool isFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::vector<std::filesystem::path> moduleFileCandidates(const char* argv0) {
    const std::filesystem::path folder = programFile(argv0).parent_path();
    // BLOCKHOST_INSTALLED_MODULE_DIR is the install's library folder relative
    // to its program folder, as the build's install layout sets it.
    return {folder / BLOCKHOST_DEFAULT_MODULE,
            (folder / BLOCKHOST_INSTALLED_MODULE_DIR / BLOCKHOST_DEFAULT_MODULE).lexically_normal()};
}

std::string defaultModulePath(const char* argv0) {
    const std::vector<std::filesystem::path> candidates = moduleFileCandidates(argv0);
    for (const std::filesystem::path& candidate : candidates) {
        if (isFile(candidate)) return candidate.string();
    }
    return candidates.front().string();
}

std::string versionText(const char* argv0) {
    std::string text = "blockhost (halvern_block_zeta) " HALVERN_VERSION "\n";
    const std::vector<std::filesystem::path> candidates = moduleFileCandidates(argv0);
    for (const std::filesystem::path& candidate : candidates) {
        if (isFile(candidate)) return text + "module file: " + candidate.string();
    }
    text += "module file: none found; looked for";
    for (const std::filesystem::path& candidate : candidates) text += "\n  " + candidate.string();
    return text;
}

}  // namespace blockhost

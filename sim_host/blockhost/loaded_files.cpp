#include "loaded_files.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#else
#include <link.h>

#include <cstring>
#include <filesystem>
#endif

namespace blockhost {

#ifdef _WIN32

// The snapshot lists the program itself first.
std::vector<std::string> loadedFiles() {
    std::vector<std::string> files;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snapshot == INVALID_HANDLE_VALUE) {
        char program[MAX_PATH + 1] = {};
        const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH + 1);
        if (length > 0 && length <= MAX_PATH) files.emplace_back(program, length);
        return files;
    }
    MODULEENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry)) {
        files.emplace_back(entry.szExePath);
    }
    CloseHandle(snapshot);
    return files;
}

#else

namespace {

extern "C" int addLoadedLibrary(dl_phdr_info* info, size_t, void* data) {
    // The program itself comes with no name and the kernel's vDSO with one
    // that is no path.
    if (info->dlpi_name != nullptr && std::strchr(info->dlpi_name, '/') != nullptr) {
        static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
    }
    return 0;
}

}  // namespace

// /proc/self/exe names the program's file even when it was started through
// a link.
std::vector<std::string> loadedFiles() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    std::vector<std::string> files{error ? "/proc/self/exe" : program.string()};
    dl_iterate_phdr(addLoadedLibrary, &files);
    return files;
}

#endif

}  // namespace blockhost

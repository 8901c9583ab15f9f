#include "loaded_files.h"

#include "platform.h"

#ifdef _WIN32
// After windows.h, which it needs.
#include <tlhelp32.h>
#else
#include <link.h>

#include <cstring>
#endif

namespace blockhost {

#ifdef _WIN32

// The snapshot lists the program itself first.
std::vector<std::string> loadedFiles() {
    std::vector<std::string> files;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snapshot == INVALID_HANDLE_VALUE) {
        const std::filesystem::path program = runningProgramFile();
        if (!program.empty()) files.push_back(program.string());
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

// The program's file even when it was started through a link; the link
// itself names it where it cannot be read.
std::vector<std::string> loadedFiles() {
    const std::filesystem::path program = runningProgramFile();
    std::vector<std::string> files{program.empty() ? RUNNING_PROGRAM_LINK : program.string()};
    dl_iterate_phdr(addLoadedLibrary, &files);
    return files;
}

#endif

}  // namespace blockhost

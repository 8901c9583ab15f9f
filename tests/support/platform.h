// The few operating-system services the tests use, for Linux and Windows:
// memory pages that can be made inaccessible, and the path of the C library
// (a loadable file with no mexFunction).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace testplatform {

inline size_t pageSize() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Readable and writable pages; null when the system refuses.
inline unsigned char* mapPages(size_t bytes) {
#ifdef _WIN32
    return static_cast<unsigned char*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
#else
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return map == MAP_FAILED ? nullptr : static_cast<unsigned char*>(map);
#endif
}

// Readable and writable pages at exactly this address; null when the system
// will not map them there (an address it keeps for itself, or one beyond
// the address space this machine gives a process).
inline unsigned char* mapPagesAt(uintptr_t address, size_t bytes) {
#ifdef _WIN32
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    void* wanted = reinterpret_cast<void*>(address);
    void* map = VirtualAlloc(wanted, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (map != nullptr && map != wanted) {
        VirtualFree(map, 0, MEM_RELEASE);
        return nullptr;
    }
    return static_cast<unsigned char*>(map);
#else
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    void* wanted = reinterpret_cast<void*>(address);
    // A plain hint below 64 KiB is moved up by the kernel even where it may
    // map there; a kernel older than this flag takes it as a hint.
    void* map = mmap(wanted, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (map == MAP_FAILED) return nullptr;
    if (map != wanted) {  // a hint the kernel did not take
        munmap(map, bytes);
        return nullptr;
    }
    return static_cast<unsigned char*>(map);
#endif
}

// After this, any access to the pages faults.
inline bool makeInaccessible(unsigned char* pages, size_t bytes) {
#ifdef _WIN32
    DWORD previous = 0;
    return VirtualProtect(pages, bytes, PAGE_NOACCESS, &previous) != 0;
#else
    return mprotect(pages, bytes, PROT_NONE) == 0;
#endif
}

inline void unmapPages(unsigned char* pages, size_t bytes) {
#ifdef _WIN32
    (void)bytes;
    VirtualFree(pages, 0, MEM_RELEASE);
#else
    munmap(pages, bytes);
#endif
}

// The file of the C library this program runs with; empty if not found.
inline std::string cLibraryPath() {
#ifdef _WIN32
    char path[MAX_PATH] = {};
    HMODULE library = GetModuleHandleA("msvcrt.dll");
    if (library == nullptr || GetModuleFileNameA(library, path, MAX_PATH) == 0) return {};
    return path;
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&std::abort), &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
#endif
}

}  // namespace testplatform

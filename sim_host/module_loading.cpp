// Loading a module file and finding its mexFunction, as a host does: with
// dlopen on Linux, where the module's undefined host functions bind to this
// library's; with LoadLibrary on Windows, where the module imports them from
// libmx.dll and libmex.dll, which the loader finds beside the program.
//
// The file named is the file loaded: the path is made absolute first, so
// that neither the loader's search path (LD_LIBRARY_PATH, a name without a
// slash) nor, on Windows, the program's own folder picks another file of the
// same name.
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "loaded_module.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#ifdef _WIN32

// The system's text for the last error, without its line break.
std::string lastErrorText() {
    const DWORD code = GetLastError();
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message + " (error " + std::to_string(code) + ")";
}

// By full path, so that no folder is searched for the module itself. Its
// imports are the host's libmx.dll and libmex.dll, beside the program as a
// host's own are, so they are looked for in the usual order, the program's
// folder first (a search that starts in the module's folder instead would
// miss libmex.dll for a module kept anywhere else).
void* openLibrary(const std::filesystem::path& path, std::string& error) {
    HMODULE handle = LoadLibraryA(path.string().c_str());
    if (handle == nullptr) error = path.string() + ": " + lastErrorText();
    return reinterpret_cast<void*>(handle);
}

void* findEntry(void* handle, const std::string& path, std::string& error) {
    FARPROC symbol = GetProcAddress(static_cast<HMODULE>(handle), "mexFunction");
    if (symbol == nullptr) error = path + ": no mexFunction: " + lastErrorText();
    return reinterpret_cast<void*>(symbol);
}

void closeLibrary(void* handle) {
    FreeLibrary(static_cast<HMODULE>(handle));
}

#else

// dlopen sets the error it fails with: no earlier one to clear first.
void* openLibrary(const std::filesystem::path& path, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        error = text != nullptr ? text : "cannot open " + path.string();
    }
    return handle;
}

// dlsym answers null without an error for a symbol whose value is null:
// an earlier error is cleared first, so as not to be taken for its.
void* findEntry(void* handle, const std::string& path, std::string& error) {
    dlerror();
    void* symbol = dlsym(handle, "mexFunction");
    if (symbol == nullptr) {
        const char* text = dlerror();
        error = text != nullptr ? text : path + ": mexFunction is null";
    }
    return symbol;
}

void closeLibrary(void* handle) {
    dlclose(handle);
}

#endif

}  // namespace

namespace simhost {

std::unique_ptr<LoadedModule> LoadedModule::open(const std::string& path, std::string& error) {
    std::error_code noFolder;
    const std::filesystem::path absolute = std::filesystem::absolute(path, noFolder);
    if (noFolder) {
        error = path + ": " + noFolder.message();
        return nullptr;
    }
    void* handle = openLibrary(absolute, error);
    if (handle == nullptr) return nullptr;
    void* symbol = findEntry(handle, path, error);
    if (symbol == nullptr) {
        closeLibrary(handle);
        return nullptr;
    }
    error.clear();
    return std::unique_ptr<LoadedModule>(new LoadedModule(handle, reinterpret_cast<MexFunction>(symbol), path));
}

LoadedModule::LoadedModule(void* handle, MexFunction entry, std::string path)
    : handle_(handle), entry_(entry), path_(std::move(path)) {}

LoadedModule::~LoadedModule() {
    closeLibrary(handle_);
}

std::string LoadedModule::baseName() const {
    return std::filesystem::path(path_).stem().string();
}

}  // namespace simhost

// A module file loaded into the stand-in host's process.
#pragma once

#include <memory>
#include <string>

#include "entry_call.h"

namespace simhost {

// A module file opened with dlopen (LoadLibrary on Windows) and its mexFunction.
class LoadedModule {
public:
    // Loads the file at path, made absolute first (never one the loader's
    // search finds by its name). On failure returns null and sets error to
    // the loader's message.
    static std::unique_ptr<LoadedModule> open(const std::string& path, std::string& error);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    MexFunction entry() const { return entry_; }
    const std::string& path() const { return path_; }
    // The file's base name without extension: the modelName a host gives its records.
    std::string baseName() const;

private:
    LoadedModule(void* handle, MexFunction entry, std::string path);
    void* handle_;
    MexFunction entry_;
    std::string path_;
};

}  // namespace simhost

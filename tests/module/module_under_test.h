// The built module, loaded once per test process the way a host loads it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "sim_host/mx_array.h"

inline const simhost::LoadedModule& moduleUnderTest() {
    static std::unique_ptr<simhost::LoadedModule> module = [] {
        std::string error;
        auto opened = simhost::LoadedModule::open(MODULE_FILE, error);
        if (!opened) {
            ADD_FAILURE() << "cannot load " << MODULE_FILE << ": " << error;
            std::abort();
        }
        return opened;
    }();
    return *module;
}

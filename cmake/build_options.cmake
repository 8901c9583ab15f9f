# Build-wide options that must be in place before any target is defined.

# The compile database lets clang-tidy (scripts/lint-module.sh) see each
# module source with the flags it is built with.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Line and branch coverage of the module's code, read with gcovr
# (scripts/coverage.sh). gcc's own gcov format, so g++ only.
option(HALVERN_COVERAGE "Build with coverage counters (g++, read by scripts/coverage.sh)" OFF)
if(HALVERN_COVERAGE)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        message(FATAL_ERROR "HALVERN_COVERAGE needs g++: gcovr reads gcc's coverage files")
    endif()
    add_compile_options(--coverage -O0)
    add_link_options(--coverage)
endif()

# libFuzzer targets (fuzz/), built with clang in a build of their own.
option(HALVERN_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)
if(HALVERN_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "HALVERN_FUZZ needs clang++ (-DCMAKE_CXX_COMPILER=clang++): libFuzzer is part of clang")
endif()

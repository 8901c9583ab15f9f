# Every option of the build, in one place, before any target is defined.
# CMakePresets.json names the usual combinations (cmake --list-presets).

# The compile database lets clang-tidy (scripts/lint-module.sh) see each
# module source with the flags it is built with.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# --- What is built --------------------------------------------------------------
# The tests. On Windows they need an emulator to run (scripts/test-wine.sh),
# so there they are built only when asked for.
if(WIN32)
    set(halvern_build_tests_default OFF)
else()
    set(halvern_build_tests_default ON)
endif()
option(HALVERN_BUILD_TESTS
    "Build the tests (on Windows: the stand-in host and the test suites, for an emulator; needs GoogleTest sources)"
    ${halvern_build_tests_default})
# On Linux blockhost is always built; on Windows with the tests, or alone.
option(HALVERN_BUILD_BLOCKHOST
    "Windows: build blockhost.exe and the stand-in host it runs with, without the tests (for a package)" OFF)
option(HALVERN_BUILD_BENCHMARKS "Build the benchmarks (needs Google Benchmark; not on Windows)" ON)
# libFuzzer targets (fuzz/), built with clang in a build of their own.
option(HALVERN_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)

# GoogleTest for the tests: the installed package, or, for a build whose
# target the installed libraries were not built for (32-bit Linux, Windows),
# its sources built with the build's own compiler and flags. The toolchain
# files give it its value, and the pointer size their tests expect.
set(HALVERN_GOOGLETEST_SOURCE_DIR "" CACHE PATH "Build GoogleTest from these sources instead of finding the installed one")
set(HALVERN_EXPECTED_POINTER_SIZE "" CACHE STRING "Bytes per pointer that the tests expect of this build (empty: any)")

# --- Checks the build makes -----------------------------------------------------
# Address and undefined-behaviour checks for the whole build, tests
# included (g++ and clang). A module built so needs the sanitizer runtime in
# its host, so the checks that load it elsewhere (Octave) or inspect the file
# do not apply to such a build.
option(HALVERN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# Line and branch coverage of the module's code, read with gcovr
# (scripts/coverage.sh). gcc's own gcov format, so g++ only.
option(HALVERN_COVERAGE "Build with coverage counters (g++, read by scripts/coverage.sh)" OFF)
# The module's objects are always built with the conversion and shadowing
# warnings (cmake/module_checks.cmake); with this any warning there fails the
# build (the coverage and fuzz builds set it).
option(HALVERN_MODULE_WERROR "Treat warnings in the module's own code as errors" OFF)
# Tests whose tool this machine may lack are skipped, saying so, unless the
# build was told the tool must be there (as CI is).
option(HALVERN_REQUIRE_OCTAVE
    "Fail, rather than skip, the Octave host tests (plain and under valgrind) when octave-cli or valgrind is missing"
    OFF)
option(HALVERN_REQUIRE_CROSS
    "Fail, rather than skip, the 32-bit Windows build check when the cross compiler is missing" OFF)

# --- Flags that follow from them ------------------------------------------------
if(HALVERN_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(HALVERN_COVERAGE)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        message(FATAL_ERROR "HALVERN_COVERAGE needs g++: gcovr reads gcc's coverage files")
    endif()
    add_compile_options(--coverage -O0)
    add_link_options(--coverage)
endif()

if(HALVERN_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "HALVERN_FUZZ needs clang++ (-DCMAKE_CXX_COMPILER=clang++): libFuzzer is part of clang")
endif()

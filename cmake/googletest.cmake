# GoogleTest for the tests: the installed package, or, for a build whose
# target the installed libraries were not built for (32-bit Linux, Windows),
# its sources built with the build's own compiler and flags
# (HALVERN_GOOGLETEST_SOURCE_DIR, which the toolchain files set).

if(HALVERN_GOOGLETEST_SOURCE_DIR)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${HALVERN_GOOGLETEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    # Its own CMake files define the GTest::gtest and GTest::gtest_main aliases.
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

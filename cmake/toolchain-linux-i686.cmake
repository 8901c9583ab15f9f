# 32-bit x86 Linux with the system compiler in -m32 mode (Debian: g++-multilib).
# The module, the project's host and every test are built for i686, so that
# pointers are 4 bytes as on the module's real target, 32-bit x86 Windows.
#
#   cmake -S . -B build-i686 --toolchain cmake/toolchain-linux-i686.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

# C as well: GoogleTest's project enables it.
find_program(CMAKE_C_COMPILER NAMES gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES g++ REQUIRED)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# Look for libraries in the i386 multiarch folders only: the x86-64 ones of
# the same name cannot be linked. The header-only nlohmann-json still comes
# from /usr/include.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_IGNORE_PREFIX_PATH /usr/lib/x86_64-linux-gnu)
set(FIND_LIBRARY_USE_LIB64_PATHS OFF)
set_property(GLOBAL PROPERTY FIND_LIBRARY_USE_LIB64_PATHS OFF)
set_property(GLOBAL PROPERTY FIND_LIBRARY_USE_LIB32_PATHS ON)

# Debian ships GoogleTest built for the machine's own architecture only: build
# it from its sources with the flags above.
set(HALVERN_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "Declared in cmake/build_options.cmake")
set(HALVERN_EXPECTED_POINTER_SIZE 4 CACHE STRING "Declared in cmake/build_options.cmake")

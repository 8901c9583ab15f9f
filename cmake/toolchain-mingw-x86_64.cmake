# 64-bit x86 Windows, cross-built on Debian with MinGW-w64
# (g++-mingw-w64-x86-64-posix, binutils-mingw-w64-x86-64), for the hosts that
# run as 64-bit programs. The 32-bit module (toolchain-mingw-i686.cmake)
# stays the primary target; this one is built from the same sources and
# CMake files. The compiler with POSIX threads, because GoogleTest needs
# std::mutex, which the win32-thread one lacks.
#
#   cmake -S . -B build-win64 --toolchain cmake/toolchain-mingw-x86_64.cmake
#
# builds halvern_block_zeta.mexw64 and the checks of its export and import
# tables. With -DHALVERN_BUILD_TESTS=ON and an emulator (64-bit Wine) it also
# builds the project's host as stand-in libmx.dll and libmex.dll and the test
# suites; scripts/test-wine.sh win64 does all of this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(HALVERN_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${HALVERN_MINGW_PREFIX}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${HALVERN_MINGW_PREFIX}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${HALVERN_MINGW_PREFIX}-windres)
find_program(CMAKE_DLLTOOL NAMES ${HALVERN_MINGW_PREFIX}-dlltool REQUIRED)
find_program(CMAKE_OBJDUMP NAMES ${HALVERN_MINGW_PREFIX}-objdump REQUIRED)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${HALVERN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(HALVERN_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "Declared in cmake/build_options.cmake")
set(HALVERN_EXPECTED_POINTER_SIZE 8 CACHE STRING "Declared in cmake/build_options.cmake")

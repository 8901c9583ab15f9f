#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build the module, the
# project's host and every test: the compiler and CMake, GoogleTest,
# nlohmann-json for blockhost, help2man for its man page, GNU Octave (an
# independent host for the command-line call), python3-jsonschema and, from
# the npm registry, Ajv (tests/schema/package-lock.json) for the checks of
# blockhost's JSON schema and documents, the 32-bit and 64-bit Windows
# cross compilers and Wine of both widths.
set -euo pipefail

packages=(
    cmake make g++ binutils
    ninja-build  # the mutation check's builds: a no-op rebuild in milliseconds
    libgtest-dev googletest
    nlohmann-json3-dev
    octave
    valgrind  # the Octave host tests run once more under valgrind
    g++-mingw-w64-i686 binutils-mingw-w64-i686
    g++-multilib g++-mingw-w64-i686-posix wine wine32  # 32-bit Linux build; Windows tests under Wine (wine32 is i386)
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64  # the 64-bit Windows module, its tests under 64-bit Wine
    help2man man-db groff-base  # blockhost's man page, made from its --help and rendered by the install test
    zsh  # the install test drives blockhost's zsh completion in it
    libbenchmark-dev  # Google Benchmark: the benchmarks are built in every build
    clang libclang-rt-14-dev llvm clang-tidy clang-format gcovr  # fuzzing (libFuzzer, llvm-symbolizer), module lint, coverage
    python3-pefile  # reads the Windows module's version resource back (Debian's /usr/bin/python3)
    python3-jsonschema  # checks every blockhost --json document of the tests against its schema
)
# node and npm for Ajv, the schema's second validator, where the machine has
# none: a nodejs from elsewhere brings its own npm and refuses Debian's.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi

export DEBIAN_FRONTEND=noninteractive
# wine32 is an i386 package.
if ! dpkg --print-foreign-architectures | grep -qx i386; then "${sudo[@]}" dpkg --add-architecture i386; fi
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${packages[@]}"
# The exact versions the lock file names, into tests/schema/node_modules.
(cd "$(dirname "$0")/../tests/schema" && npm ci --no-audit --no-fund)

for tool in cmake g++ ctest octave-cli valgrind i686-w64-mingw32-g++ i686-w64-mingw32-g++-posix \
    x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine wineserver help2man man zsh clang++ clang-tidy clang-format gcovr \
    node npm; do
    command -v "$tool" >/dev/null || { echo "install-deps: $tool is still missing" >&2; exit 1; }
done
[ -f /usr/include/gtest/gtest.h ] || { echo "install-deps: GoogleTest headers are missing" >&2; exit 1; }
# The wine launcher runs a 64-bit program with this loader.
[ -x /usr/lib/wine/wine64 ] || { echo "install-deps: 64-bit Wine (/usr/lib/wine/wine64) is missing" >&2; exit 1; }
/usr/bin/python3 -c 'import pefile' || { echo "install-deps: pefile is missing for /usr/bin/python3" >&2; exit 1; }
/usr/bin/python3 -c 'import jsonschema' || { echo "install-deps: jsonschema is missing for /usr/bin/python3" >&2; exit 1; }
[ -x "$(dirname "$0")/../tests/schema/node_modules/.bin/ajv" ] || { echo "install-deps: Ajv is missing from tests/schema/node_modules" >&2; exit 1; }

#!/usr/bin/env bash
# Builds the module and blockhost, then runs the example road: one CAN
# Transmit block in transmit mode 3 with three buffers, from its registration
# to its code-generation record. It builds blockhost's man page too, so that
# `cmake --install build --prefix DIR` works right after it: every file an
# install copies is built. BUILD_DIR sets the build folder (default: build,
# the default preset's); JOBS the build jobs (default: the machine's
# processors).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

cmake --preset default -B "$build"
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target blockhost halvern_block_zeta blockhost_man_page
"$build/blockhost" run "$@"

#!/usr/bin/env bash
# Builds the module and blockhost, then runs the example road: one CAN
# Transmit block in transmit mode 3 with three buffers, from its registration
# to its code-generation record.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default
cmake --build --preset default -j "${JOBS:-$(nproc)}" --target blockhost halvern_block_zeta
./build/blockhost run "$@"

#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy on every source of the
# module (host_interface/, can_tx_block/) and fails on any finding. Uses the
# compile database of a configured build directory (default: build/).
#   usage: scripts/lint-module.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}

tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
if [ -z "$tidy" ]; then
    echo "lint-module: clang-tidy not found (Debian package clang-tidy)" >&2
    exit 1
fi
if [ ! -f "$build_dir/compile_commands.json" ]; then
    echo "lint-module: $build_dir/compile_commands.json missing; configure the build first" >&2
    exit 1
fi

sources=(host_interface/*.cpp can_tx_block/*.cpp)
# Any finding in the module is an error (WarningsAsErrors in .clang-tidy);
# the counts of diagnostics suppressed in other code are dropped.
timeout 600 "$tidy" -p "$build_dir" --quiet "${sources[@]}" 2>&1 |
    { grep -v '^[0-9]* warnings\? generated\.$' || true; }
echo "lint-module: clang-tidy found nothing in ${#sources[@]} module sources"

#!/usr/bin/env bash
# Fails when a C++ file of the project is not in the layout of .clang-format;
# clang-format -i FILE puts it there.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v clang-format >/dev/null || { echo "check-format: clang-format not found (Debian package clang-format)" >&2; exit 1; }
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
echo "check-format: every C++ file is in the layout of .clang-format"

#!/usr/bin/env bash
# Installs the build's packages, builds the library and the tools, and runs
# zentak_lcd: on the board's I2C bus, with the arguments given (default:
# address 0x3c, row 1, column 1, "Hello, zentak").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[ "${ZENTAK_SKIP_DEPS:-}" = 1 ] || scripts/install-deps.sh build
cmake -S . -B build/demo -DBUILD_TESTING=OFF >/dev/null
cmake --build build/demo -j"$(nproc)" >/dev/null
[ $# -gt 0 ] || set -- 0x3c 1 1 "Hello, zentak"
exec build/demo/zentak_lcd "$@"

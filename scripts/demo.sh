#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Installs the build's packages, builds the library, the tools and the
# emulated module, and runs zentak_lcd against the emulated module, which
# then shows what its display holds (default arguments: address 0x3c, row 1,
# column 1, "Hello, zentak", with two keys waiting in the buffer), and draws
# the display into build/demo/display.svg. The build has the Python module
# too (build/demo/python), which the README's Python examples use.
#   scripts/demo.sh [ADDRESS ROW COLUMN MESSAGE]
#   scripts/demo.sh --board [ADDRESS ROW COLUMN MESSAGE]   on the board's own I2C bus
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
board=0
if [ "${1:-}" = --board ]; then board=1; shift; fi
[ "${ZENTAK_SKIP_DEPS:-}" = 1 ] || scripts/install-deps.sh build emulator python
cmake -S . -B build/demo -DBUILD_TESTING=OFF >/dev/null
cmake --build build/demo -j"$(nproc)" >/dev/null
[ $# -gt 0 ] || set -- 0x3c 1 1 "Hello, zentak"
[ $board = 1 ] && exec build/demo/zentak_lcd "$@"
emu=build/demo/emulator/zentak_emu
# The module answers at the address zentak_lcd is given, when that is one;
# otherwise zentak_lcd's own error shows.
address=0x3c
"$emu" --address "$1" --help >/dev/null 2>&1 && address=$1
exec "$emu" --address "$address" --keys 5,200 --snapshot build/demo/display.svg \
  -- build/demo/zentak_lcd "$@"

#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# A cross build for an ARM board, warnings as errors, and its whole test suite:
# the unit and tool tests under qemu-user, the kernel test (tests/kernel) in a
# virtual machine of the target's architecture.
# Usage: scripts/cross-check.sh arm64|armhf
set -euo pipefail
case "${1:-}" in
  arm64) triplet=aarch64-linux-gnu ;;
  armhf) triplet=arm-linux-gnueabihf ;;
  *) echo "usage: $0 arm64|armhf" >&2; exit 1 ;;
esac
cd "$(dirname "$0")/.."
cmake -C scripts/lib/line-tables.cmake -S . -B "build/$1" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-$triplet.cmake" -DZENTAK_WERROR=ON \
  -DBUILD_TESTING=ON
cmake --build "build/$1" -j"$(nproc)"
cd "build/$1"
status=0
ctest --output-on-failure -j"$(nproc)" || status=$?
# The kernel test's figures (printed, never judged) for the log, which shows
# no passing test's own output.
cat tests/kernel/work-*/figures.txt 2>/dev/null || true
exit "$status"

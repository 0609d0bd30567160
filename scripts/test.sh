#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Installs what the tests need, builds, and runs every check in scripts/test.d/
# in order. Exits non-zero when any check fails.
#   scripts/test.sh            every check
#   scripts/test.sh 10 20      only the checks whose names start with these
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ "${ZENTAK_SKIP_DEPS:-}" != 1 ]; then
  scripts/install-deps.sh || { echo "Error: installing the packages failed"; exit 1; }
fi

# What the stages share, so that the run pays once for what several stages
# make: a compiler cache (stages 11, 40, 41, 45, 53 and 60 compile with stage
# 10's flags what it compiled; CMake takes the launcher from the
# environment) and one folder for the kernel test's downloads (the host and
# the sanitizer builds boot the same kernel). Both live in build/, so a fresh
# clone starts cold and nothing outside the tree is touched.
# Each stage builds in a folder of its own, and with debug information ccache
# hashes the folder a compile runs in: without CCACHE_NOHASHDIR no build tree
# took anything from another. The price is a debug line's compile folder
# naming the tree that compiled the object first.
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-$root/build/ccache} CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  ccache --zero-stats >/dev/null
fi
export ZENTAK_KERNEL_CACHE=${ZENTAK_KERNEL_CACHE:-$root/build/kernel-cache}

passed=0 failed=0 failures=()
for check in scripts/test.d/*.sh; do
  name=$(basename "$check" .sh)
  if [ $# -gt 0 ]; then
    wanted=0
    for prefix in "$@"; do [[ $name == "$prefix"* ]] && wanted=1; done
    [ $wanted = 1 ] || continue
  fi
  echo "=== $name"
  start=$SECONDS
  if bash "$check"; then
    passed=$((passed + 1)); echo "=== $name: passed in $((SECONDS - start)) s"
  else
    failed=$((failed + 1)); failures+=("$name"); echo "=== $name: FAILED in $((SECONDS - start)) s"
  fi
done
if [ -n "${CCACHE_DIR:-}" ]; then
  ccache --show-stats 2>/dev/null | grep -E '^ *(Cacheable calls|Hits|Misses):' || true
fi
[ $failed -eq 0 ] || echo "failed checks: ${failures[*]}"
echo "checks: $passed passed, $failed failed"
[ $failed -eq 0 ]

#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Two-core cost: 35 s (a whole run on a fresh clone, CI=true, two cores of a quiet machine).

# Valgrind memcheck over the tools' end-to-end tests, every tool they start
# under valgrind too. Any error or definite leak fails the stage.
set -uo pipefail
status=0
jobs=$(nproc)

# A build of its own, of only the tool tests and what they start.
build=build/memcheck
cmake -C scripts/lib/line-tables.cmake -S . -B "$build" -DZENTAK_WERROR=ON -DZENTAK_BENCH=OFF \
  -DZENTAK_PYTHON=OFF >/dev/null &&
  cmake --build "$build" -j"$jobs" --target zentak_tool_tests >/dev/null || exit 1
# As ctest runs them (zentak_add_gtest's NORETRY): the failure tables are
# those of the bare exchanges, each made once.
export ZENTAK_RETRY=0
logs=$build/memcheck
rm -rf "$logs" && mkdir -p "$logs"
# Valgrind's own words go to one file per process, so the tests still see
# exactly what each tool wrote; an error makes that process exit with 99.
if ! valgrind -q --trace-children=yes --error-exitcode=99 --leak-check=full \
     --errors-for-leak-kinds=definite,indirect --log-file="$logs/%p.log" \
     "$build/tests/zentak_tool_tests" > "$logs/tests.out" 2>&1; then
  status=1
  echo "tool tests FAILED under valgrind:"
  grep -E '^\[  FAILED  \]' "$logs/tests.out" | sort -u
fi
if [ -n "$(find "$logs" -name '*.log' -size +0)" ]; then
  status=1
  echo "valgrind found errors:"
  find "$logs" -name '*.log' -size +0 -exec cat {} +
fi
grep -E '^\[  PASSED  \]|^\[==========\] [0-9]+ tests' "$logs/tests.out" || true
exit $status

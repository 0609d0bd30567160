#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Two-core cost: 476 s (a whole run on a fresh clone, CI=true, two cores of a quiet machine).

# cppcheck and clang-tidy over the sources (the fuzz targets in a clang
# configuration of their own). Every part runs; any finding fails the stage.
set -uo pipefail
status=0
jobs=$(nproc)

echo "--- cppcheck"
cmake -S . -B build/static -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null || exit 1
gtest=$(sed -n 's/^ZENTAK_GTEST_SOURCE_DIR:PATH=//p' build/static/CMakeCache.txt)
# A source built into several targets (tests/support into every test
# program, a tool's main into its tests) is checked once per distinct
# compile, not once per target: both tools check every entry of a database.
python3 scripts/lib/distinct-compiles.py build/static/compile_commands.json \
  build/static/distinct/compile_commands.json || exit 1
# Left out: useStlAlgorithm (taste: a plain loop is clearer here), shadowFunction
# (a local named like a function; -Wshadow covers variables), unusedStructMember
# in tests/ and emulator/tests/ (test-case fields are read through GetParam(),
# which it cannot see); GoogleTest, where a build compiles it from its
# sources, is not ours to check.
if ! cppcheck --project=build/static/distinct/compile_commands.json --library=googletest \
     --enable=warning,style,performance,portability --std=c++20 --inline-suppr \
     --suppress=missingIncludeSystem --suppress=useStlAlgorithm --suppress=shadowFunction \
     --suppress='unusedStructMember:tests/*' --suppress='unusedStructMember:*/tests/*' \
     -i"$gtest" --suppress="*:$gtest/*" \
     -j"$jobs" -q --error-exitcode=1 \
     --template='{file}:{line}: {severity} [{id}] {message}'; then
  status=1
  echo "cppcheck FAILED"
fi

echo "--- clang-tidy (.clang-tidy)"
# bench/ is left out: Google Benchmark's registration macros trip the
# analyzer's leak check inside that library's own header. python/src/ too:
# pybind11's headers cost clang-tidy about a minute a file, two minutes of
# the CI run on two cores; cppcheck above still reads it. GoogleTest's own
# sources are not ours.
mapfile -t sources < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' build/static/distinct/compile_commands.json |
                       grep -v -e '/bench/' -e '/python/src/' -e "^$gtest/" | sort -u)
if ! run-clang-tidy -quiet -p build/static/distinct -j"$jobs" "${sources[@]}" > build/static/clang-tidy.log 2>&1; then
  status=1
  echo "clang-tidy FAILED:"
  grep -E -A3 'warning:|error:' build/static/clang-tidy.log | sed 's/\x1b\[[0-9;]*m//g' | head -100
else
  echo "clang-tidy: ${#sources[@]} files clean"
fi

echo "--- clang-tidy over the fuzz targets (a clang configuration of their own)"
cmake -S . -B build/static-fuzz -DCMAKE_CXX_COMPILER=clang++ -DZENTAK_FUZZ=ON -DBUILD_TESTING=OFF \
  -DZENTAK_BENCH=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null || exit 1
# Side by side, as above (a path is a pattern to run-clang-tidy: tests/fuzz's
# own sources, not the library's that their configuration also compiles).
if ! run-clang-tidy -quiet -p build/static-fuzz -j"$jobs" "^$PWD/tests/fuzz/[^/]*\.cpp\$" \
     > build/static-fuzz/clang-tidy.log 2>&1; then
  status=1
  echo "clang-tidy FAILED on the fuzz targets:"
  grep -E -A3 'warning:|error:' build/static-fuzz/clang-tidy.log | sed 's/\x1b\[[0-9;]*m//g' | head -60
else
  echo "clang-tidy: tests/fuzz clean"
fi
exit $status

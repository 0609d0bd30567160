#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Two-core cost: 43 s (a whole run on a fresh clone, CI=true, two cores of a quiet machine).

# libFuzzer on the address parser, on each tool's main (any command line,
# any module replies, a bus that fails) and on zentak-mqtt's command
# messages (any topic and payload, through the JSON encoder), each for a bounded time, starting
# from the committed seeds in tests/fuzz/corpus/. A crash, a sanitizer report
# or a broken output rule fails the stage; the input that did it is saved in
# build/fuzz/artifacts/ and printed here.
#   ZENTAK_FUZZ_SECONDS  time per target (default 30)
set -euo pipefail
seconds=${ZENTAK_FUZZ_SECONDS:-30}
cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DZENTAK_FUZZ=ON -DBUILD_TESTING=OFF \
  -DZENTAK_BENCH=OFF
cmake --build build/fuzz -j"$(nproc)" --target fuzz_parse_address fuzz_zentak_tune fuzz_zentak_lcd \
  fuzz_mqtt_command
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"
pids=()
targets=(parse_address zentak_tune zentak_lcd mqtt_command)
# The targets run side by side, each for the whole time: on two cores the
# fuzzers share them, and the stage takes one target's time instead of four.
for target in "${targets[@]}"; do
  # New inputs go to a scratch copy; the committed seeds stay as they are.
  work=build/fuzz/corpus/$target
  rm -rf "$work" && mkdir -p "$work"
  cp tests/fuzz/corpus/$target/* "$work"/
  echo "--- fuzz_$target for $seconds s"
  build/fuzz/tests/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$work" > "build/fuzz/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz_$target:"
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "build/fuzz/$target.log" || true
  else
    status=1
    echo "fuzz_$target FAILED:"
    grep -v -E '^#[0-9]+' "build/fuzz/$target.log" | tail -60
    for found in "$artifacts/$target-"*; do
      [ -e "$found" ] && { echo "input $found:"; od -c "$found" | head -20; }
    done
  fi
done
exit $status

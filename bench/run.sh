#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Builds the benchmarks and runs them all, printing their figures.
#   bench/run.sh [--quick] [BUILD_DIR]      (BUILD_DIR: build/bench unless given)
# --quick runs each part briefly (CI). The figures are printed, never judged:
# the status is non-zero only when something does not build, cannot run,
# hangs or crashes. With ZENTAK_BENCH_STRICT=1 (CI) a part that cannot run for
# want of a package fails too, rather than being skipped.
# docs/performance.md says what each figure means.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=0
if [ "${1:-}" = --quick ]; then quick=1; shift; fi
build=${1:-build/bench}
cd "$root"

section() { printf '\n=== %s\n' "$*"; }
skip() {
  echo "skipped: $*"
  if [ "${ZENTAK_BENCH_STRICT:-0}" = 1 ]; then echo "Error: this part must run here"; exit 1; fi
}
benchmark_table() { sed -n '/^Benchmark/,$ { /^---/d; p }'; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

section "build ($build)"
targets=(zentak_lcd zentak_tune zentak_pause_accuracy zentak_bench_calls zentak_bench_instructions
         zentak_bench_wall zentak_bench_wall_i2c zentak_bench_runs zentak_lcd_nullbus
         zentak_tune_nullbus zentak_bench_lock zentak_bench_key_claim zentak_bench_module_calls
         zentak_bench_retry)
cmake -S . -B "$build" -DZENTAK_BENCH=ON >/dev/null
if grep -q '^ZENTAK_EMULATOR:BOOL=ON' "$build/CMakeCache.txt"; then targets+=(zentak_emu); fi
if grep -q '^ZENTAK_LCDPROC:BOOL=ON' "$build/CMakeCache.txt"; then
  targets+=(zentak_bench_lcdd_wall zentak_bench_lcdd_wall_i2c)
  if grep -q '^ZENTAK_EMULATOR:BOOL=ON' "$build/CMakeCache.txt"; then
    targets+=(zentak_bench_lcdd_transactions)
  fi
fi
keyd=0
if grep -q '^ZENTAK_KEYD:BOOL=ON' "$build/CMakeCache.txt" &&
   grep -q '^ZENTAK_EMULATOR:BOOL=ON' "$build/CMakeCache.txt"; then
  keyd=1 targets+=(zentak_keyd zentak_bench_keyd zentak_keyd_inproc)
fi
if grep -q '^ZENTAK_PYTHON:BOOL=ON' "$build/CMakeCache.txt"; then
  targets+=(zentak_python_nullbus)
  if grep -q '^ZENTAK_EMULATOR:BOOL=ON' "$build/CMakeCache.txt"; then targets+=(zentak_python); fi
fi
mqtt=0 mqtt_text=0
if grep -q '^ZENTAK_MQTT:BOOL=ON' "$build/CMakeCache.txt"; then
  mqtt_text=1 targets+=(zentak_bench_mqtt_text zentak_bench_mqtt_text_i2c)
fi
if grep -q '^ZENTAK_MQTT:BOOL=ON' "$build/CMakeCache.txt" &&
   grep -q '^ZENTAK_EMULATOR:BOOL=ON' "$build/CMakeCache.txt"; then
  mqtt=1 targets+=(zentak-mqtt zentak_mqtt_nullbus)
fi
panel=0
if [ $mqtt = 1 ] && grep -q '^ZENTAK_MQTT_PANEL:INTERNAL=1' "$build/CMakeCache.txt"; then
  panel=1 targets+=(zentak_bench_panel)
fi
if grep -q '^ZENTAK_LCDPROC:BOOL=ON' "$build/CMakeCache.txt"; then targets+=(zentak_lcdd); fi
zentak=""
if grep -q '^I2C_LIBRARY:FILEPATH=/' "$build/CMakeCache.txt"; then
  targets+=(zentak_cli) zentak=$build/tools/zentak/zentak
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null
bin=$build/bench
lcd=$build/zentak_lcd
tune=$build/zentak_tune
emu=$build/emulator/zentak_emu
# Time per benchmark case and per call case, start-up runs, runs of zentak_lcd
# and of zentak_tune (5 s each).
# Texts sent to the bridge (about 0.12 s each).
if [ $quick = 1 ]; then min_time=0.05 call_time=0.01 runs=100 lcd_runs=5 tune_runs=1 texts=30
else min_time=0.5 call_time=0.2 runs=1000 lcd_runs=50 tune_runs=3 texts=300; fi
# Floors: a clear (30 ms) and 16 characters (5 ms each); ten cycles of 10 ms + 500 ms.
message=0123456789ABCDEF lcd_floor=110 tune_floor=5100

# FLOOR_MS RUNS PROGRAM ARGS...: whole runs of a program beside a floor.
runs_against() {
  local floor=$1 count=$2
  shift 2
  "$bin/zentak_bench_runs" --runs "$count" --peak-runs 0 --floor-ms "$floor" --quiet ::: "$@"
}

section "pauses of the default provider (bus/pauses.cpp)"
if [ $quick = 1 ]; then "$bin/zentak_pause_accuracy" --quick; else "$bin/zentak_pause_accuracy"; fi

section "wall time against the floor: shipped pauses, a bus that answers at once"
"$bin/zentak_bench_wall" --benchmark_min_time=$min_time 2>&1 | benchmark_table

section "whole tool runs against the floor: shipped pauses, a bus that answers at once"
runs_against $lcd_floor $lcd_runs "$bin/zentak_lcd_nullbus" 0x3c 1 1 $message
runs_against $tune_floor $tune_runs "$bin/zentak_tune_nullbus" 0x3c 10

section "the LCDd driver: a flush on a bus that answers at once, shipped pauses, against the floor"
if [ -x "$bin/zentak_bench_lcdd_wall" ]; then
  if [ $quick = 1 ]; then "$bin/zentak_bench_lcdd_wall" --quick; else "$bin/zentak_bench_lcdd_wall"; fi
else
  skip "the LCDd driver is not built in $build (-DZENTAK_LCDPROC=ON)"
fi

section "zentak-mqtt: text to display, the bridge alone on a bus that answers at once, against the floor"
# Debian's broker lives in /usr/sbin, which a user's PATH may lack.
mosquitto_bin=$(command -v mosquitto || echo /usr/sbin/mosquitto)
if [ $mqtt_text = 1 ] && [ -x "$mosquitto_bin" ]; then
  timeout 300 "$bin/zentak_bench_mqtt_text" --texts $texts --mosquitto "$mosquitto_bin"
else
  skip "zentak-mqtt or mosquitto is not here (libmosquitto-dev, mosquitto)"
fi

section "cost of each call by itself (no bus, no pauses), and heap allocations per call"
"$bin/zentak_bench_calls" --benchmark_min_time=$call_time 2>&1 | benchmark_table

section "the sharing lock's cost per operation (no bus, no pauses)"
"$bin/zentak_bench_lock" --benchmark_min_time=$call_time 2>&1 | benchmark_table

section "the retry's cost: time to a result at 0, 1 and 5 % failed transactions (shipped back-off)"
"$bin/zentak_bench_retry"

section "the key claim's cost per key operation (no bus, no pauses)"
if [ $quick = 1 ]; then "$bin/zentak_bench_key_claim" 100000; else "$bin/zentak_bench_key_claim"; fi

section "the Python binding's cost per call beside the C++ call (no bus, no pauses)"
if [ -d "$build/bench/python/zentak" ]; then
  "$bin/zentak_bench_module_calls" --benchmark_min_time=$call_time --benchmark_repetitions=5 \
    --benchmark_format=json \
    >"$scratch/module_calls.json" 2>/dev/null
  python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
  PYTHONPATH=$build/bench/python "${python:-python3}" bench/python_calls.py \
    "$scratch/module_calls.json" $call_time
else
  skip "the Python module is not built in $build (ZENTAK_PYTHON needs pybind11-dev, python3-dev)"
fi

section "Python's wait for a key: CPU while waiting, timeouts kept, Ctrl-C, asyncio's loop beside it (emulated module)"
if [ -d "$build/python/zentak" ] && [ -x "$emu" ]; then
  python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
  if [ $quick = 1 ]; then wait_seconds=2; else wait_seconds=10; fi
  PYTHONPATH=$build/python "$emu" --report /dev/null -- "${python:-python3}" \
    bench/python_key_wait.py $wait_seconds
else
  skip "the Python module or zentak_emu is not built in $build"
fi

section "instructions per call (callgrind; library and table call, no bus, no pauses)"
if command -v valgrind >/dev/null; then
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$scratch/cg" \
    "$bin/zentak_bench_instructions" >"$scratch/stdout" 2>"$scratch/log" ||
    { cat "$scratch/log"; exit 1; }
  repeats=$(sed -n 's/^repeats //p' "$scratch/stdout")
  # One dump per operation, in the order run; the first is the empty loop.
  for f in $(ls "$scratch" | grep -E '^cg\.[0-9]+$' | sort -t. -k2 -n); do
    printf '%s\t%s\n' "$(sed -n 's/^desc: Trigger: Client Request: //p' "$scratch/$f")" \
      "$(sed -n 's/^summary: //p' "$scratch/$f")"
  done | awk -F'\t' -v n="$repeats" '
    NR == 1 { empty = $2; next }
    { printf "%-24s %8.1f instructions/call\n", $1, ($2 - empty) / n }'
else
  skip "valgrind is not installed (scripts/packages/bench.txt lists it)"
fi

section "start-up and peak memory on the usage path, beside i2cget"
i2cget=""
for candidate in "$(command -v i2cget || true)" /usr/sbin/i2cget "$build/i2c-tools/usr/sbin/i2cget"
do
  # A foreign architecture's build (installed for cross work) cannot run here.
  if [ -x "$candidate" ] && "$candidate" -V >/dev/null 2>&1; then i2cget=$candidate; break; fi
done
if [ -z "$i2cget" ] && command -v apt-get >/dev/null; then
  # Only i2cget is wanted, not the package: unpack it into the build tree.
  (mkdir -p "$build/i2c-tools" && cd "$build/i2c-tools" &&
   apt-get download -q i2c-tools >/dev/null 2>&1 && dpkg -x i2c-tools_*.deb . &&
   rm -f i2c-tools_*.deb) && i2cget=$build/i2c-tools/usr/sbin/i2cget
fi
if [ -n "$i2cget" ]; then
  if command -v readelf >/dev/null; then
    # Each shared library costs start-up time; the C++ runtime would cost most.
    for program in "$lcd" "$tune" $zentak "$i2cget"; do
      printf 'shared libraries of %s: %s\n' "$(basename "$program")" \
        "$(readelf -d "$program" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | tr '\n' ' ')"
    done
  fi
  "$bin/zentak_bench_runs" --runs $runs --quiet ::: "$lcd" ::: "$tune" ::: "$i2cget"
  if [ -n "$zentak" ]; then
    # Goal: zentak --version within 1.5 times i2cget -V (the ratio is the median's).
    echo "zentak --version beside i2cget -V:"
    "$bin/zentak_bench_runs" --runs $runs --quiet ::: "$zentak" --version ::: "$i2cget" -V
  fi
  if [ $quick = 0 ] && command -v hyperfine >/dev/null; then
    echo "cross-check with hyperfine:"
    hyperfine -N -i --warmup 50 --runs $runs "$lcd" "$tune" "$i2cget" 2>&1 | grep -E 'Benchmark|Time'
  fi
else
  skip "no i2cget that runs on this machine (install i2c-tools)"
fi

section "zentak_keyd: key to event, and the idle daemon (in-process emulated module)"
# Seconds of idling measured per figure.
if [ $quick = 1 ]; then idle_s=1; else idle_s=5; fi
if [ $keyd = 1 ]; then
  if [ $quick = 1 ]; then "$bin/zentak_bench_keyd" latency --quick; else "$bin/zentak_bench_keyd" latency; fi
  echo "zentak_keyd --dry-run --interval 50 on the in-process module (the daemon's own work):"
  "$bin/zentak_bench_keyd" idle $idle_s "$bin/zentak_keyd_inproc" --dry-run --interval 50 2>/dev/null
else
  skip "zentak_keyd or the emulated module is not built in $build (libevdev-dev, libumockdev-dev)"
fi

section "against the emulated module (zentak_emu)"
if [ ! -x "$emu" ]; then
  skip "zentak_emu is not built in $build (-DZENTAK_EMULATOR=ON needs libumockdev-dev)"
  exit 0
fi
# PROGRAM ARGS... under one zentak_emu. The module's report goes to a file, and
# only its count of transactions and its verdict on the pauses are shown.
emulated() {
  timeout 900 "$emu" -- "$@" 2>"$scratch/report"
  grep -E '^(transactions|pauses)' "$scratch/report" || true
}
echo "library operations on the shipped provider (lcd_cmd, key, Version: the bus's own time):"
emulated "$bin/zentak_bench_wall_i2c" --benchmark_min_time=$min_time | benchmark_table
echo "start-up on the usage path inside zentak_emu (its preload library loads in every program):"
emulated "$bin/zentak_bench_runs" --runs $runs --peak-runs 0 --quiet ::: "$lcd"
if [ -x "$bin/zentak_bench_lcdd_transactions" ]; then
  echo "the LCDd driver: transactions per frame (in-process emulated module):"
  "$bin/zentak_bench_lcdd_transactions"
  echo "the LCDd driver: a flush on the shipped library inside zentak_emu, against the floor:"
  if [ $quick = 1 ]; then emulated "$bin/zentak_bench_lcdd_wall_i2c" --quick
  else emulated "$bin/zentak_bench_lcdd_wall_i2c"; fi
fi
if [ $mqtt_text = 1 ] && [ -x "$mosquitto_bin" ]; then
  echo "zentak-mqtt: text to display on the shipped provider inside one zentak_emu, against the floor:"
  timeout 300 "$emu" --report /dev/null -- "$bin/zentak_bench_mqtt_text_i2c" --texts $((texts / 2 + 1)) \
    --mosquitto "$mosquitto_bin"
fi
echo "zentak_lcd, 16 characters, runs inside one zentak_emu:"
emulated "$bin/zentak_bench_runs" --runs $lcd_runs --peak-runs 0 --floor-ms $lcd_floor --quiet \
  ::: "$lcd" 0x3c 1 1 $message
echo "zentak_tune, count 10, runs inside one zentak_emu:"
emulated "$bin/zentak_bench_runs" --runs $tune_runs --peak-runs 0 --floor-ms $tune_floor --quiet \
  ::: "$tune" 0x3c 10
echo "the whole command zentak_emu -- zentak_lcd, as a user runs it (emulator start-up included):"
runs_against $lcd_floor $lcd_runs timeout 60 "$emu" -- "$lcd" 0x3c 1 1 $message
if [ $keyd = 1 ]; then
  echo "zentak_keyd --dry-run --interval 50 inside zentak_emu (its preload's round trips included):"
  "$bin/zentak_bench_keyd" idle $idle_s --child "$emu" --report /dev/null -- \
    "$build/keyd/zentak_keyd" --dry-run --interval 50 2>/dev/null
fi

section "zentak-mqtt: a fleet of bridges on one mosquitto (TLS, passwords, ACL)"
if [ $mqtt = 1 ] && command -v mosquitto >/dev/null && command -v mosquitto_sub >/dev/null; then
  if [ $quick = 1 ]; then fleet=(--boards 20 --idle 2 --rounds 2); else fleet=(--boards 20 --idle 10 --rounds 5); fi
  mkdir -p "$scratch/fleet"
  ZENTAK_MQTT="$build/mqtt/zentak-mqtt" ZENTAK_EMU="$emu" TEST_TMPDIR="$scratch/fleet" \
    PYTHONPATH="$root/tests/support/python" python3 -W ignore::ResourceWarning mqtt/tests/fleet.py "${fleet[@]}" \
    --nullbus "$bin/zentak_mqtt_nullbus"
else
  skip "zentak-mqtt, the emulated module or mosquitto is not here (libmosquitto-dev, mosquitto, mosquitto-clients)"
fi

section "zentak-mqtt's panel on the bus: page turn, clock minute, menu key, scroll step against the changed cells' floor"
if [ $panel = 1 ]; then
  "$bin/zentak_bench_panel" mqtt/panel.yaml.example
else
  skip "zentak-mqtt with its panel (libyaml-cpp-dev) or the emulated module is not built in $build"
fi

section "zentak-mqtt with a panel: idle CPU beside a bridge without one (the example panel, mosquitto on loopback)"
if [ $panel = 1 ] && command -v mosquitto >/dev/null && command -v mosquitto_sub >/dev/null; then
  if [ $quick = 1 ]; then panel_s=5; else panel_s=60; fi
  mkdir -p "$scratch/panel"
  ZENTAK_MQTT="$build/mqtt/zentak-mqtt" ZENTAK_EMU="$emu" TEST_TMPDIR="$scratch/panel" \
    PYTHONPATH="$root/tests/support/python" \
    python3 -W ignore::ResourceWarning mqtt/tests/panel_idle.py --seconds $panel_s \
    --nullbus "$bin/zentak_mqtt_nullbus"
else
  skip "zentak-mqtt with its panel (libyaml-cpp-dev), the emulated module or mosquitto is not here"
fi

section "fault matrix: each program under the emulator's seeded transient faults (bench/fault_matrix.py)"
if [ $keyd = 1 ] && [ $mqtt = 1 ] && [ -n "$zentak" ] && [ -d "$build/python/zentak" ] &&
   [ -f "$build/lcdproc/zentak.so" ] && [ -x /usr/sbin/LCDd ] && command -v mosquitto >/dev/null; then
  if [ $quick = 1 ]; then matrix=(); else matrix=(--full); fi
  PYTHONPATH="$root/tests/support/python" timeout 1800 python3 -W ignore::ResourceWarning bench/fault_matrix.py "${matrix[@]}" "$build"
  # The quick form's two cuts stand for it in CI; the long form is 10 minutes.
  if [ $quick = 0 ]; then
    section "power cuts every 10 s for 10 minutes under the soak's stack and the bridge, the whole display checked (bench/power_cuts.py)"
    PYTHONPATH="$root/tests/support/python" timeout 900 python3 -W ignore::ResourceWarning bench/power_cuts.py "$build"
  fi
else
  skip "the matrix needs zentak, zentak_keyd, zentak-mqtt, the Python module, the LCDd driver, LCDd and mosquitto in $build"
fi

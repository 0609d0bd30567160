#!/usr/bin/env bash
# Builds the benchmarks and runs them all, printing their figures.
#   bench/run.sh [--quick] [BUILD_DIR]      (BUILD_DIR: build/bench unless given)
# --quick runs each part briefly (CI). The figures are printed, never judged:
# the status is non-zero only when something does not build, cannot run or
# crashes. docs/performance.md says what each figure means.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=0
if [ "${1:-}" = --quick ]; then quick=1; shift; fi
build=${1:-build/bench}
cd "$root"

section() { printf '\n=== %s\n' "$*"; }

section "build ($build)"
targets=(zentak_lcd zentak_tune zentak_pause_accuracy zentak_bench_calls zentak_bench_instructions
         zentak_bench_wall zentak_bench_wall_i2c zentak_bench_runs)
cmake -S . -B "$build" -DZENTAK_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null
bin=$build/bench
lcd=$build/zentak_lcd
tune=$build/zentak_tune
if [ $quick = 1 ]; then min_time=0.05 call_time=0.01 runs=100; else min_time=0.5 call_time=0.2 runs=1000; fi

section "pauses of the default provider (bus/i2cdev.cpp)"
if [ $quick = 1 ]; then "$bin/zentak_pause_accuracy" --quick; else "$bin/zentak_pause_accuracy"; fi

section "wall time against the floor: shipped pauses, a bus that answers at once"
"$bin/zentak_bench_wall" --benchmark_min_time=$min_time 2>&1 | sed -n '/^Benchmark/,$ { /^---/d; p }'

section "cost of each call by itself (no bus, no pauses), and heap allocations per call"
"$bin/zentak_bench_calls" --benchmark_min_time=$call_time 2>&1 | sed -n '/^Benchmark/,$ { /^---/d; p }'

section "instructions per call (callgrind; library and table call, no bus, no pauses)"
if command -v valgrind >/dev/null; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg" \
    "$bin/zentak_bench_instructions" >"$out/stdout" 2>"$out/log" ||
    { cat "$out/log"; exit 1; }
  repeats=$(sed -n 's/^repeats //p' "$out/stdout")
  # One dump per operation, in the order run; the first is the empty loop.
  for f in $(ls "$out" | grep -E '^cg\.[0-9]+$' | sort -t. -k2 -n); do
    printf '%s\t%s\n' "$(sed -n 's/^desc: Trigger: Client Request: //p' "$out/$f")" \
      "$(sed -n 's/^summary: //p' "$out/$f")"
  done | awk -F'\t' -v n="$repeats" '
    NR == 1 { empty = $2; next }
    { printf "%-24s %8.1f instructions/call\n", $1, ($2 - empty) / n }'
else
  echo "skipped: valgrind is not installed (scripts/packages/bench.txt lists it)"
fi

section "start-up and peak memory on the usage path, beside i2cget"
i2cget=""
for candidate in "$(command -v i2cget || true)" /usr/sbin/i2cget "$build/i2c-tools/usr/sbin/i2cget"; do
  # A foreign architecture's build (installed for cross work) cannot run here.
  if [ -x "$candidate" ] && "$candidate" -V >/dev/null 2>&1; then
    i2cget=$candidate; break
  fi
done
if [ -z "$i2cget" ] && command -v apt-get >/dev/null; then
  # Only i2cget is wanted, not the package: unpack it into the build tree.
  (mkdir -p "$build/i2c-tools" && cd "$build/i2c-tools" && apt-get download -q i2c-tools >/dev/null 2>&1 &&
   dpkg -x i2c-tools_*.deb . && rm -f i2c-tools_*.deb) && i2cget=$build/i2c-tools/usr/sbin/i2cget
fi
if [ -n "$i2cget" ]; then
  if command -v readelf >/dev/null; then
    # Each shared library costs start-up time; the C++ runtime would cost most.
    for program in "$lcd" "$tune" "$i2cget"; do
      printf 'shared libraries of %s: %s\n' "$(basename "$program")" \
        "$(readelf -d "$program" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | tr '\n' ' ')"
    done
  fi
  "$bin/zentak_bench_runs" --runs $runs --quiet ::: "$lcd" ::: "$tune" ::: "$i2cget"
  if [ $quick = 0 ] && command -v hyperfine >/dev/null; then
    echo "cross-check with hyperfine:"
    hyperfine -N -i --warmup 50 --runs $runs "$lcd" "$tune" "$i2cget" 2>&1 | grep -E 'Benchmark|Time'
  fi
else
  echo "skipped: no i2cget that runs on this machine (install i2c-tools)"
fi

section "against the emulated module"
emu=$(find "$build" -name zentak_emu -type f -perm -u+x 2>/dev/null | head -n 1)
if [ -z "$emu" ]; then
  echo "skipped: zentak_emu is not built in $build"
else
  echo "library operations, shipped provider:"
  "$emu" -- "$bin/zentak_bench_wall_i2c" --benchmark_min_time=$min_time 2>&1 |
    sed -n '/^Benchmark/,$ { /^---/d; p }'
  # Floors: clear 30 ms + 16 characters x 5 ms; ten cycles of 10 ms + 500 ms.
  tool_runs=$([ $quick = 1 ] && echo 3 || echo 20)
  echo "zentak_lcd, 16 characters (floor 110 ms):"
  "$bin/zentak_bench_runs" --runs $tool_runs --floor-ms 110 --quiet \
    ::: "$emu" -- "$lcd" 0x3c 1 1 "0123456789ABCDEF"
  echo "zentak_tune, count 10 (floor 5100 ms):"
  "$bin/zentak_bench_runs" --runs $([ $quick = 1 ] && echo 1 || echo 5) --floor-ms 5100 --quiet \
    ::: "$emu" -- "$tune" 0x3c 10
fi

#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Two-core cost: 46 s (a whole run on a fresh clone, CI=true, two cores of a quiet machine).

# Installing zentak from the source tree as a user does: `cmake --install
# --prefix` into a tree, the tools run from it, and programs on it build and
# run: with find_package (shared and static, and one on the C++ interface),
# with pkg-config from a Makefile (shared and static), a C99 program built
# with gcc -pedantic on the installed header and run under the installed
# zentak_emu, the README's CMake and Makefile blocks, and the examples; the
# Python module imports from it; LCDd loads the installed driver. Its own
# build folder, under build/prefix-install.
set -euo pipefail
work=$PWD/build/prefix-install
rm -rf "$work/prefix" "$work/cmake-consumer" "$work/pc-consumer" "$work/c-consumer" "$work/examples"
mkdir -p "$work"
jobs=$(nproc)
step() { echo "--- $* ($SECONDS s)"; }

step "build and install under a prefix"
cmake -C scripts/lib/line-tables.cmake -S . -B "$work/build" -DBUILD_TESTING=OFF -DZENTAK_BENCH=OFF -DZENTAK_PYTHON=ON \
  -DZENTAK_WERROR=ON >/dev/null
cmake --build "$work/build" -j"$jobs" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$work/build/CMakeCache.txt")
prefix=$work/prefix
cmake --install "$work/build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name libzentak.so.1)")
[ "$(readelf -d "$libdir/libzentak.so.1" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')" = libzentak.so.1 ] ||
  { echo "FAILED: libzentak.so.1 has no soname libzentak.so.1"; exit 1; }
# The tools find the library beside them, with no LD_LIBRARY_PATH.
status=0; out=$("$prefix/bin/zentak_lcd" 2>&1) || status=$?
[ "$status" = 1 ] && [[ $out == *"Usage: zentak_lcd"* ]] ||
  { echo "FAILED: installed zentak_lcd: status $status, output: $out"; exit 1; }
echo "ok: installed tools run from the prefix"
# zentak_keyd in sbin, its unit naming it there, its udev rule and its key map
# below the prefix; status 2 (no such bus) means the installed map was read.
out=$("$prefix/sbin/zentak_keyd" --version) && [[ $out == "zentak_keyd "* ]] ||
  { echo "FAILED: installed zentak_keyd --version: $out"; exit 1; }
unit=$prefix/lib/systemd/system/zentak-keyd.service
grep -Fqx "ExecStart=$prefix/sbin/zentak_keyd \$ZENTAK_KEYD_OPTIONS" "$unit" ||
  { echo "FAILED: $unit does not start $prefix/sbin/zentak_keyd"; exit 1; }
[ -f "$prefix/lib/udev/rules.d/60-zentak-keyd.rules" ] ||
  { echo "FAILED: no udev rule in $prefix/lib/udev/rules.d"; exit 1; }
# With no bus device yet the daemon reads the key map, says once that it
# waits for the bus, and waits (a board whose I2C comes up late).
status=0; out=$(timeout 3 "$prefix/sbin/zentak_keyd" --keymap "$prefix/share/zentak/keymap.default" \
  -b "$work/no-such-bus" --dry-run 2>&1) || status=$?
[ "$status" = 124 ] && [[ $out == *"cannot open the I2C bus $work/no-such-bus"*"waiting for it to appear"* ]] ||
  { echo "FAILED: zentak_keyd on the installed key map: status $status: $out"; exit 1; }
echo "ok: zentak_keyd, its unit, udev rule and key map installed under the prefix"
# zentak-mqtt the same way: in sbin, its template unit naming it there, its
# examples below the prefix.
out=$("$prefix/sbin/zentak-mqtt" --version) && [[ $out == "zentak-mqtt "* ]] ||
  { echo "FAILED: installed zentak-mqtt --version: $out"; exit 1; }
unit=$prefix/lib/systemd/system/zentak-mqtt@.service
grep -Fqx "ExecStart=$prefix/sbin/zentak-mqtt --config /etc/zentak/%i.conf" "$unit" ||
  { echo "FAILED: $unit does not start $prefix/sbin/zentak-mqtt"; exit 1; }
for example in mqtt.conf.example mosquitto-acl.example; do
  [ -f "$prefix/share/zentak/$example" ] || { echo "FAILED: no $prefix/share/zentak/$example"; exit 1; }
done
echo "ok: zentak-mqtt, its template unit and its examples installed under the prefix"
[ -f "$prefix/lib/systemd/system/zentak-lcdd@.service" ] ||
  { echo "FAILED: no LCDd template unit in $prefix/lib/systemd/system"; exit 1; }
for page in "1 zentak_tune" "1 zentak_lcd" "1 zentak" "3 zentak" "8 zentak_keyd" "8 zentak-mqtt"; do
  MANWIDTH=80 man --warnings -M "$prefix/share/man" $page >/dev/null ||
    { echo "FAILED: man -M $prefix/share/man $page"; exit 1; }
done
echo "ok: man finds the installed pages by name"
# The zentak command runs from the prefix, and its completion is where
# bash-completion looks (the prefix's share/bash-completion/completions, or
# the folder bash-completion's pkg-config file names).
out=$("$prefix/bin/zentak" --version 2>&1) ||
  { echo "FAILED: installed zentak --version: $out"; exit 1; }
completion=$(find "$prefix" -path '*/bash-completion/completions/zentak')
[ -n "$completion" ] && bash -n "$completion" ||
  { echo "FAILED: no bash completion for zentak under $prefix"; exit 1; }
echo "ok: zentak runs from the prefix ($out), its completion at ${completion#"$prefix"/}"
driver=$(find "$prefix" -path '*/lcdproc/zentak.so')
[ -n "$driver" ] || { echo "FAILED: no lcdproc/zentak.so under $prefix"; exit 1; }
MANWIDTH=80 man --warnings -M "$prefix/share/man" 5 zentak-lcdproc >/dev/null ||
  { echo "FAILED: man -M $prefix/share/man 5 zentak-lcdproc"; exit 1; }
# LCDd loads the installed driver, which finds libzentak beside it; with no
# bus here its start fails with the driver's own message.
printf '[server]\nDriverPath=%s/\nDriver=zentak\nBind=127.0.0.1\nPort=0\nForeground=yes\nReportToSyslog=no\n[zentak]\nBus=%s/no-such-bus\n' \
  "$(dirname "$driver")" "$work" > "$work/LCDd.conf"
out=$(timeout 10 /usr/sbin/LCDd -f -c "$work/LCDd.conf" 2>&1) && status=0 || status=$?
[ "$status" != 0 ] && [[ $out == *"zentak: cannot open the I2C bus $work/no-such-bus"* ]] ||
  { echo "FAILED: LCDd with the installed driver: status $status, output: $out"; exit 1; }
echo "ok: LCDd loads the installed driver"

step "find_package consumer"
cmake -S tests/install -B "$work/cmake-consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-consumer" -j"$jobs" >/dev/null
"$work/cmake-consumer/consumer_shared" shared
"$work/cmake-consumer/consumer_static" static
"$work/cmake-consumer/module_consumer"

step "the Python module imports from the prefix"
pydir=$prefix/lib/python3/dist-packages
# A clean environment and another folder: nothing but PYTHONPATH leads to it.
(cd / && env -i PATH=/usr/bin:/bin PYTHONPATH="$pydir" /usr/bin/python3 - "$pydir" "$libdir" "$version") <<'PY'
import errno, sys
import zentak
pydir, libdir, version = sys.argv[1], sys.argv[2], sys.argv[3]
assert zentak.__file__.startswith(pydir + "/zentak/"), zentak.__file__
assert zentak.__version__ == version, zentak.__version__
with open("/proc/self/maps") as maps:
    mapped = [line.split()[-1] for line in maps if "libzentak.so" in line]
assert mapped and all(path.startswith(libdir + "/") for path in mapped), mapped
# A bus no machine has, so that the failure is checked on a board too.
bus = "/nonexistent/zentak-prefix-install/i2c-0"
try:
    zentak.Module(0x3c, bus=bus)
    raise AssertionError(f"zentak.Module(0x3c, bus={bus!r}) opened a bus that is not there")
except zentak.BusError as e:
    assert e.errno == errno.ENOENT and f"0x3c on {bus}" in e.strerror, e
print("ok: zentak imports from", zentak.__file__, "on", mapped[0])
PY

step "pkg-config consumer (Makefile)"
mkdir -p "$work/pc-consumer"
cp tests/install/consumer.cpp tests/install/Makefile "$work/pc-consumer/"
PKG_CONFIG_PATH=$libdir/pkgconfig make -s -C "$work/pc-consumer"
LD_LIBRARY_PATH=$libdir "$work/pc-consumer/consumer_shared" shared
"$work/pc-consumer/consumer_static" static

step "the README's CMake and Makefile blocks, building its C++ program"
readme=$work/readme
rm -rf "$readme" && mkdir -p "$readme/cmake" "$readme/make"
block() { PYTHONPATH=tests/support/python python3 docs/run_examples.py --block README.md "$1"; }
block cpp > "$readme/cmake/myprogram.cpp"
cp "$readme/cmake/myprogram.cpp" "$readme/make/"
# The block goes where a reader's project has it: after its program.
{ printf 'cmake_minimum_required(VERSION 3.16)\nproject(myprogram CXX)\n'
  printf 'set(CMAKE_CXX_STANDARD 20)\nadd_executable(myprogram myprogram.cpp)\n'; block cmake; } \
  > "$readme/cmake/CMakeLists.txt"
block make > "$readme/make/Makefile"
cmake -S "$readme/cmake" -B "$readme/cmake/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$readme/cmake/build" >/dev/null
PKG_CONFIG_PATH=$libdir/pkgconfig make -s -C "$readme/make" myprogram
for program in "$readme/cmake/build/myprogram" "$readme/make/myprogram"; do
  out=$(LD_LIBRARY_PATH=$libdir "$prefix/bin/zentak_emu" --readings 500/0 --report /dev/null -- "$program")
  [ "$out" = "500 500 500 500 500 500 500 500 " ] ||
    { echo "FAILED: the README's program built by ${program#"$readme"/} printed: $out"; exit 1; }
done
echo "ok: the README's CMake and Makefile blocks build its C++ program, which runs on zentak_emu"

step "a C99 program on the installed tree, run on the emulated module"
mkdir -p "$work/c-consumer"
# shellcheck disable=SC2046  # pkg-config's flags are words
gcc -std=c99 -Wall -Wextra -pedantic -Werror $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags zentak) \
  -o "$work/c-consumer/hello" examples/hello.c $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --libs zentak)
out=$(LD_LIBRARY_PATH=$libdir "$prefix/bin/zentak_emu" --firmware 2.10 --id 0x4207 --report /dev/null -- \
  "$work/c-consumer/hello" 0x3c "From C")
[ "$out" = "libzentak $version, module at 0x3c on /dev/i2c-1: firmware 2.10, device ID 0x4207" ] ||
  { echo "FAILED: the C program on the installed tree printed: $out"; exit 1; }
echo "ok: gcc -std=c99 -pedantic -Werror on the installed header; the program runs on zentak_emu"

step "examples on the installed tree"
cmake -S examples -B "$work/examples" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/examples" -j"$jobs" >/dev/null
status=0; "$work/examples/zentak_keys" >/dev/null 2>&1 || status=$?
[ "$status" = 1 ] || { echo "FAILED: zentak_keys without arguments: status $status"; exit 1; }
echo "ok: the examples build with find_package alone"

step "done"
